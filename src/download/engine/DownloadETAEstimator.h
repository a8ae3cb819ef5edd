#pragma once

#include <QtGlobal>
#include <deque>
#include <optional>

namespace tolvane {

// Turns the byte counts of one download into a steady time-left estimate in whole seconds: speed over a
// sliding 8-second window, smoothed; the estimate falls faster than it rises. Main thread only.
class DownloadETAEstimator {
public:
    static constexpr double windowSeconds = 8.0;
    static constexpr double minElapsedBeforeEstimating = 2.5;

    // `now` in seconds on the caller's clock.
    std::optional<int> update(std::optional<qint64> downloadedBytes, std::optional<qint64> totalBytes, double now);

    std::optional<double> smoothedSpeed() const { return m_smoothedSpeed; }
    std::optional<double> smoothedETA() const { return m_smoothedETA; }

private:
    struct Sample {
        double time;
        qint64 bytes;
    };
    std::deque<Sample> m_samples;
    std::optional<double> m_smoothedSpeed;
    std::optional<double> m_smoothedETA;
};

} // namespace tolvane
