#pragma once

#include "helper/AccelerometerReader.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvane::helper {

// Where samples come from. The accelerometer thread polls fd() (when there is one) with a time-out of
// waitMs() and then calls pump(), which feeds every sample that is ready to the reader.
class AccelerometerSource {
public:
    virtual ~AccelerometerSource() = default;
    virtual std::string description() const = 0;
    // The descriptor to poll for input, or -1 when the source runs on time-outs alone.
    virtual int fd() const { return -1; }
    // How long the thread may sleep before the next pump; -1 waits for the descriptor only.
    virtual int waitMs() const { return -1; }
    // Feeds the ready samples; false once the source has ended (a replay at its end, a device gone).
    virtual bool pump(AccelerometerReader& reader) = 0;
};

// Replays a recording: text lines "x y z" in g (blank lines and lines starting with '#' skipped), or
// raw 18-byte sensor reports back to back (files ending in ".bin" or ".raw"). Sample times run from the
// start time at 1/rate steps; with `paced` the samples are delivered in real time at that rate,
// otherwise as fast as possible.
class ReplaySource : public AccelerometerSource {
public:
    static std::unique_ptr<ReplaySource> open(const std::string& path, double rateHz, bool paced, std::string* error);

    std::string description() const override;
    int waitMs() const override;
    bool pump(AccelerometerReader& reader) override;

    size_t sampleCount() const { return m_raw ? m_reports.size() / sensorReportSize : m_samples.size(); }

private:
    ReplaySource() = default;

    std::string m_path;
    bool m_raw = false;
    std::vector<AccelSample> m_samples;
    std::vector<std::uint8_t> m_reports;
    double m_rateHz = 100;
    bool m_paced = false;
    double m_startTime = 0;
    double m_startMonotonic = 0;
    size_t m_next = 0;
};

// Linux IIO accelerometer read through its buffer (/dev/iio:deviceN): x, y, z scan elements enabled,
// their layout and scale read from sysfs, the sampling frequency raised where the device allows.
class IioAccelerometerSource : public AccelerometerSource {
public:
    // Opens the first IIO accelerometer under sysfsRoot/bus/iio/devices; logs why none could be used.
    static std::unique_ptr<IioAccelerometerSource> openFirst(const std::string& sysfsRoot, const std::string& devRoot);
    ~IioAccelerometerSource() override;

    std::string description() const override;
    int fd() const override { return m_fd; }
    bool pump(AccelerometerReader& reader) override;

    struct Channel {
        int index = 0;
        bool isSigned = true;
        bool bigEndian = false;
        int bits = 16;
        int storageBytes = 2;
        int shift = 0;
        int offset = 0; // byte offset inside a scan
    };
    // Parses a scan element type such as "le:s16/16>>0"; false when it cannot be read.
    static bool parseChannelType(const std::string& text, Channel* channel);
    // Lays out the enabled channels (sorted by index): each aligned to its storage size, the scan padded to
    // the largest one. Returns the scan size.
    static int layoutScan(std::vector<Channel*> channels);
    static std::int64_t readChannel(const std::uint8_t* scan, const Channel& channel);

private:
    IioAccelerometerSource() = default;
    bool setUp(const std::string& deviceFolder, const std::string& devRoot);

    std::string m_folder;
    std::string m_name;
    std::string m_devicePath;
    int m_fd = -1;
    Channel m_axes[3];
    double m_scale[3] = {1, 1, 1};
    double m_offset[3] = {0, 0, 0};
    int m_scanSize = 0;
    double m_frequency = 0;
    double m_lastTime = 0;
    std::vector<std::uint8_t> m_pending;
};

// An evdev device with INPUT_PROP_ACCELEROMETER; ABS_X/Y/Z divided by their resolution (units per g).
class EvdevAccelerometerSource : public AccelerometerSource {
public:
    static std::unique_ptr<EvdevAccelerometerSource> openFirst(const std::string& devRoot);
    ~EvdevAccelerometerSource() override;

    std::string description() const override;
    int fd() const override { return m_fd; }
    bool pump(AccelerometerReader& reader) override;

private:
    EvdevAccelerometerSource() = default;

    std::string m_path;
    int m_fd = -1;
    double m_unitsPerG[3] = {1, 1, 1};
    double m_value[3] = {0, 0, 0};
};

// The IIO accelerometer, else the evdev one; logs what was opened or that nothing was.
std::unique_ptr<AccelerometerSource> openAccelerometer(const std::string& sysfsRoot, const std::string& devRoot);

double monotonicSeconds();

} // namespace tolvane::helper
