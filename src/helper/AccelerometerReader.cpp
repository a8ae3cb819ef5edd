/*
 * Turns raw accelerometer reports into slap callbacks. handleReport() decodes and counts a report,
 * then process() runs the detector, drops repeated events, and applies the strength filter and the
 * cooldown. One mutex guards the detector, the settings and the event times.
 */
#include "helper/AccelerometerReader.h"

#include "helper/HelperLog.h"

#include <string>

namespace tolvane::helper {

namespace {

std::int32_t readLe32(const std::uint8_t* p)
{
    const std::uint32_t value = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(value);
}

// Raw values are 16.16 fixed point: 65536 becomes 1.0 and -32768 becomes -0.5.
constexpr double q16Scale = 1.0 / 65536.0;
constexpr std::size_t dataOffset = 6;

} // namespace

std::optional<AccelSample> decodeSensorReport(const std::uint8_t* bytes, std::size_t length)
{
    // The three values fill bytes 6 to 17, so sensorReportSize must be at least 18.
    if (!bytes || length < sensorReportSize)
        return std::nullopt;
    return AccelSample{readLe32(bytes + dataOffset) * q16Scale, readLe32(bytes + dataOffset + 4) * q16Scale,
                       readLe32(bytes + dataOffset + 8) * q16Scale};
}

AccelerometerReader::AccelerometerReader() : m_detector(std::make_unique<KnockDetector>()) {}

bool AccelerometerReader::handleReport(const std::uint8_t* bytes, std::size_t length, double now)
{
    const auto sample = decodeSensorReport(bytes, length);
    if (!sample)
        return false;
    ++m_reportCount;
    process(sample->x, sample->y, sample->z, now);
    return true;
}

void AccelerometerReader::process(double x, double y, double z, double now)
{
    double amplitude = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto event = m_detector->process(x, y, z, now);
        if (!event)
            return;
        // The time is stored before the later tests, so a refused event is not tried again.
        if (event->time == m_lastDetectorEventTime)
            return;
        m_lastDetectorEventTime = event->time;
        if (!accept(*event))
            return;
        // Dropped slaps do not extend the wait: with a cooldown of 1, a slap at 10.0 blocks one at
        // 10.5 but not one at 11.0.
        if (now - m_lastSlapTime < m_settings.cooldown)
            return;
        m_lastSlapTime = now;
        amplitude = event->amplitude;
    }
    // Called after the lock is released, so the callback can use the setters without deadlock.
    if (m_onSlap)
        m_onSlap(amplitude);
}

bool AccelerometerReader::accept(const KnockCandidate& event) const
{
    // The setting can raise the threshold but not lower it below directImpactFloor. The negated
    // comparisons also refuse NaN.
    const double floor = m_settings.minAmplitude > directImpactFloor ? m_settings.minAmplitude : directImpactFloor;
    if (!(event.amplitude >= floor) || !event.hasSource("PEAK") || !(event.peakDeviation >= 20.0))
        return false;
    std::string sources;
    for (const auto& name : event.sources) {
        if (!sources.empty())
            sources += ',';
        sources += name;
    }
    logFormat("SLAP_DBG: ACCEPTED amp=%.4f peakDev=%.1f sources=%s", event.amplitude, event.peakDeviation,
              sources.c_str());
    return true;
}

AccelerometerReader::Settings AccelerometerReader::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

void AccelerometerReader::setMinAmplitude(double amplitude)
{
    std::lock_guard lock(m_mutex);
    m_settings.minAmplitude = amplitude;
}

void AccelerometerReader::setCooldown(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_settings.cooldown = seconds;
}

void AccelerometerReader::replaceDetector()
{
    auto fresh = std::make_unique<KnockDetector>();
    std::lock_guard lock(m_mutex);
    m_detector = std::move(fresh);
    // Keeps the old detector's last time from hiding an event of the new one; the cooldown carries
    // on.
    m_lastDetectorEventTime = 0;
}

} // namespace tolvane::helper
