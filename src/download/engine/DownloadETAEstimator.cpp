/*
 * Each call adds a sample, drops those outside the window and divides the growth since the oldest
 * one left by the time between. That raw speed feeds one running average, the bytes left divided
 * by it feed a second, and the second is what callers get. Samples must arrive in time order.
 */
#include "download/engine/DownloadETAEstimator.h"

#include <cmath>
#include <limits>

namespace tolvane {

namespace {

std::optional<int> rounded(std::optional<double> seconds)
{
    // NaN and infinity are refused, and big values capped, because converting them to int is
    // undefined.
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    const double value = std::round(*seconds); // halves away from zero
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

} // namespace

std::optional<int> DownloadETAEstimator::update(std::optional<qint64> downloadedBytes, std::optional<qint64> totalBytes,
                                                double now)
{
    if (!downloadedBytes)
        return std::nullopt;
    m_samples.push_back({now, *downloadedBytes});
    while (!m_samples.empty() && now - m_samples.front().time > windowSeconds)
        m_samples.pop_front();
    if (m_samples.size() < 2)
        return std::nullopt;

    const Sample& oldest = m_samples.front();
    const double elapsed = now - oldest.time;
    if (!(elapsed >= minElapsedBeforeEstimating))
        return std::nullopt;
    const qint64 growth = *downloadedBytes - oldest.bytes;
    // A stall repeats the last estimate and leaves both averages alone.
    if (growth <= 0)
        return rounded(m_smoothedETA);

    const double rawSpeed = static_cast<double>(growth) / elapsed;
    m_smoothedSpeed = m_smoothedSpeed ? 0.3 * rawSpeed + 0.7 * *m_smoothedSpeed : rawSpeed;
    if (!totalBytes || *downloadedBytes >= *totalBytes || !(*m_smoothedSpeed > 0))
        return std::nullopt;

    const double rawEstimate = static_cast<double>(*totalBytes - *downloadedBytes) / *m_smoothedSpeed;
    if (!m_smoothedETA) {
        m_smoothedETA = rawEstimate;
    } else {
        // Index 1 (the estimate is falling) reacts faster than index 0 (rising or equal).
        static constexpr double weights[2] = {0.15, 0.35};
        // From 100 s, a raw 60 gives 0.35 * 60 + 0.65 * 100 = 86, a raw 140 only 106.
        const double w = weights[*m_smoothedETA > rawEstimate ? 1 : 0];
        m_smoothedETA = w * rawEstimate + (1 - w) * *m_smoothedETA;
    }
    return rounded(m_smoothedETA);
}

} // namespace tolvane
