#pragma once

#include "helper/KnockDetector.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace tolvane::helper {

// One three-axis acceleration sample, in g.
struct AccelSample {
    double x = 0;
    double y = 0;
    double z = 0;
};

// Decodes one raw 18-byte sensor report: x, y, z as signed 32-bit little-endian fixed point with 16
// fractional bits at offsets 6, 10 and 14. Shorter reports give nothing.
std::optional<AccelSample> decodeSensorReport(const std::uint8_t* bytes, std::size_t length);
inline constexpr std::size_t sensorReportSize = 18;

// Runs the knock detector on every sample, applies the acceptance rule and the cool-down, and hands each
// accepted knock's amplitude to onSlap. Samples arrive on the accelerometer thread; the settings and the
// detector are also read and written from the bus thread, always under the reader's lock.
class AccelerometerReader {
public:
    using SlapCallback = std::function<void(double amplitude)>;

    struct Settings {
        double minAmplitude = 0.18;
        double cooldown = 0.95; // seconds
    };

    AccelerometerReader();

    void setOnSlap(SlapCallback callback) { m_onSlap = std::move(callback); }

    // One sample taken at `now` (seconds since 1970).
    void process(double x, double y, double z, double now);
    // One raw report; returns false when it was too short and dropped.
    bool handleReport(const std::uint8_t* bytes, std::size_t length, double now);
    // The acceptance rule; logs an accepted event.
    bool accept(const KnockCandidate& event) const;

    Settings settings() const;
    void setMinAmplitude(double amplitude);
    void setCooldown(double seconds);
    // Installs a fresh detector and forgets the last detector event; the cool-down clock stays.
    void replaceDetector();
    long long reportCount() const { return m_reportCount; }

    static constexpr double directImpactFloor = 0.1;

private:
    SlapCallback m_onSlap;
    mutable std::mutex m_mutex;
    Settings m_settings;
    double m_lastSlapTime = -std::numeric_limits<double>::infinity(); // the distant past
    long long m_reportCount = 0;
    std::unique_ptr<KnockDetector> m_detector;
    double m_lastDetectorEventTime = 0;
};

} // namespace tolvane::helper
