#pragma once

#include "helper/AccelerometerReader.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace tolvane::helper {

// What the slap signal carries; the same values as the knock event file.
struct SlapNotice {
    double amplitude = 0;
    std::string severity;
    std::int64_t slapNumber = 0;
};

// "light" below 0.1, "medium" below 0.3, "hard" below 0.6, else "brutal".
const char* severityForAmplitude(double amplitude);

// The daemon's central object: numbers and grades each knock the reader accepts, writes the knock event
// file and hands the slap notice to the publisher; implements the bus commands.
class DaemonService {
public:
    struct Status {
        bool isPaused = false;
        double minAmplitude = 0;
        std::int64_t cooldownMs = 0;
    };
    using Publisher = std::function<void(const SlapNotice&)>;
    using Clock = std::function<double()>; // seconds since 1970

    explicit DaemonService(std::string eventFilePath);

    // Receives every published knock (called on the accelerometer thread).
    void setPublisher(Publisher publisher) { m_publisher = std::move(publisher); }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Creates the reader whose accepted knocks come here.
    std::shared_ptr<AccelerometerReader> startReader();
    const std::shared_ptr<AccelerometerReader>& reader() const { return m_reader; }

    void handleSlap(double amplitude);
    // Writes the knock event file; false (and one log line) on failure.
    bool writeEventFile(const std::string& severity, double amplitude);

    // Bus commands.
    void pause();
    void resume();
    void setMinAmplitude(double amplitude, std::int64_t cooldownMs);
    Status requestStatus() const;

    bool isPaused() const { return m_isPaused.load(); }
    std::int64_t slapCount() const { return m_slapCount; }
    double score() const { return m_score; }
    const std::string& eventFilePath() const { return m_eventFilePath; }

    static constexpr double decayHalfLife = 30;

private:
    std::string m_eventFilePath;
    std::shared_ptr<AccelerometerReader> m_reader;
    Publisher m_publisher;
    Clock m_clock;
    std::atomic<bool> m_isPaused{false};
    // Touched only on the accelerometer thread.
    std::int64_t m_slapCount = 0;
    double m_score = 0;
    double m_lastSlapTime = -std::numeric_limits<double>::infinity();
};

double wallClockSeconds();

} // namespace tolvane::helper
