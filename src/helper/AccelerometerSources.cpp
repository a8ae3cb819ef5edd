/*
 * Supplies acceleration samples from a recording, a Linux IIO buffer or an evdev device. Each
 * source comes from a static function that returns null when it cannot be set up, and is then
 * driven by repeated pump() calls until one returns false. The two hardware sources read without
 * blocking until nothing more is ready, scale to g and pass each sample to the reader with a
 * wall-clock time; a replay computes its times from the sample index. IIO set-up depends on its
 * order: buffer off, axes enabled, scan layout computed, buffer on, device opened. That layout
 * then decides how pump() cuts the byte stream into scans.
 */
#include "helper/AccelerometerSources.h"

#include "helper/DaemonService.h"
#include "helper/HelperLog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/input.h>
#include <sstream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tolvane::helper {

namespace {

constexpr double standardGravity = 9.80665; // m/s² per g
constexpr double highestRequestedRate = 1000; // Hz: one sample per millisecond at most
// Shared by the paced replay, as its shortest sleep, and by the IIO set-up, which turns it into a
// sample count for the buffer watermark.
constexpr int batchMs = 25; // samples are delivered in batches about this long

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The length test must come first: for a text shorter than the suffix the unsigned subtraction
    // would wrap and compare() would throw.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<std::string> readText(const std::string& path)
{
    std::ifstream in(path);
    // A file that cannot be opened gives nothing, while an empty one gives an empty string; the
    // trigger set-up relies on that difference.
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Sysfs values end in a newline, which would break the comparison of names and the test for an
    // empty trigger.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::optional<double> readNumber(const std::string& path)
{
    const auto text = readText(path);
    if (!text || text->empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    // When strtod consumes nothing, end still points at the start, so text without a leading
    // number is refused. Text after the number is ignored: "50 Hz" reads as 50.
    if (end == text->c_str() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool writeText(const std::string& path, const std::string& text)
{
    // Without O_CREAT a missing attribute makes the call fail instead of leaving a new file
    // behind.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The value goes out in a single write because sysfs treats each write as a complete value; a
    // short write therefore counts as failure.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

std::vector<std::string> listFolder(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    // readdir() promises no order, so sorting makes the choice of the first usable device
    // repeatable. The order is by text: "event10" comes before "event2".
    std::sort(names.begin(), names.end());
    return names;
}

// The first readable number among the candidate files.
std::optional<double> firstNumber(std::initializer_list<std::string> paths)
{
    // The order of the paths is their priority: callers put the file of one axis before the one
    // shared by all axes.
    for (const auto& path : paths) {
        if (auto value = readNumber(path))
            return value;
    }
    return std::nullopt;
}

// The highest sampling frequency the device lists, at most highestRequestedRate. Lists are either
// numbers ("12.5 25 50 100") or a range ("[min step max]").
std::optional<double> bestFrequency(const std::string& available)
{
    std::string text = available;
    // Noted before the brackets are blanked out below, since afterwards a range looks like a list
    // of three numbers.
    const bool range = !text.empty() && text.front() == '[';
    std::replace(text.begin(), text.end(), '[', ' ');
    std::replace(text.begin(), text.end(), ']', ' ');
    std::istringstream in(text);
    std::vector<double> values;
    for (double v; in >> v;)
        values.push_back(v);
    if (values.empty())
        return std::nullopt;
    // The target rate is clamped into the device's range: "[1 1 400]" gives 400, "[1 1 4000]"
    // gives 1000, and "[2000 1 4000]" gives 2000, the lowest rate that device can do.
    if (range && values.size() == 3)
        return std::clamp(highestRequestedRate, values[0], values[2]);
    std::optional<double> best;
    for (double v : values) {
        // From "12.5 25 50 100" this picks 100. When every listed rate is above the limit nothing
        // is picked, and the caller leaves the device at its current rate.
        if (v > 0 && v <= highestRequestedRate && (!best || v > *best))
            best = v;
    }
    return best;
}

// Reads from a non-blocking device: the byte count, 0 when nothing more is ready for now, -1 when the
// device has ended or failed (logged).
ssize_t readAvailable(int fd, void* buffer, size_t size, const std::string& path)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n > 0)
            return n;
        // A signal interrupted the read before any data came, so it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return 0;
        if (n < 0)
            logFormat("AccelerometerReader: read from %s failed (%s)", path.c_str(), std::strerror(errno));
        // Also reached when read() returns 0, the end of the file. That becomes -1 because 0
        // already tells the callers that the device is still there but has no data.
        return -1;
    }
}

} // namespace

// Unlike wall-clock time, this does not jump when the system clock is set, so the paced replay
// measures its progress with it. Only differences between two results have a meaning.
double monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ---- replay ----

std::unique_ptr<ReplaySource> ReplaySource::open(const std::string& path, double rateHz, bool paced, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<ReplaySource> source(new ReplaySource);
    source->m_path = path;
    // A zero, negative or NaN rate falls back to 100, because the rate is a divisor in waitMs()
    // and pump().
    source->m_rateHz = rateHz > 0 ? rateHz : 100;
    source->m_paced = paced;
    source->m_raw = endsWith(path, ".bin") || endsWith(path, ".raw");
    if (source->m_raw) {
        source->m_reports.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A trailing partial report is kept: it is delivered and dropped as a short report.
    } else {
        std::string line;
        int lineNumber = 0;
        while (std::getline(in, line)) {
            ++lineNumber;
            // Counting the carriage return as blank lets empty lines of files with CRLF endings be
            // skipped too.
            const auto first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos || line[first] == '#')
                continue;
            std::istringstream fields(line);
            AccelSample s;
            std::string rest;
            // Reading one more field must fail, so "0 0 1 5" is refused as well as "0 0". One bad
            // line rejects the whole recording, with its line number in the message.
            if (!(fields >> s.x >> s.y >> s.z) || (fields >> rest) || !std::isfinite(s.x) || !std::isfinite(s.y)
                || !std::isfinite(s.z)) {
                *error = path + ":" + std::to_string(lineNumber) + ": expected three finite numbers \"x y z\"";
                return nullptr;
            }
            source->m_samples.push_back(s);
        }
    }
    // Both clocks are taken after loading, so the time spent parsing does not count as replay time
    // already elapsed.
    source->m_startTime = wallClockSeconds();
    source->m_startMonotonic = monotonicSeconds();
    return source;
}

std::string ReplaySource::description() const
{
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g Hz", m_rateHz);
    return "replay of " + m_path + " (" + std::to_string(sampleCount()) + (m_raw ? " reports, " : " samples, ") + rate
        + (m_paced ? ", real time)" : ", fast)");
}

int ReplaySource::waitMs() const
{
    if (!m_paced)
        return 0;
    // Wake at most every batchMs and deliver what is due, as a buffered sensor would: each wake-up costs
    // far more than the samples it delivers.
    const double due = m_startMonotonic + static_cast<double>(m_next) / m_rateHz - monotonicSeconds();
    // At 100 Hz with the next sample 10 ms away this still sleeps 25 ms; at 10 Hz with 100 ms left
    // it sleeps 100. An overdue sample gives a negative value, which the lower bound also turns
    // into 25.
    return std::max(batchMs, static_cast<int>(std::ceil(due * 1000)));
}

bool ReplaySource::pump(AccelerometerReader& reader)
{
    // sampleCount() covers complete reports, so a partial tail adds one: 40 bytes are two reports
    // of 18 plus 4 left over, which makes three deliveries.
    const size_t total = sampleCount() + (m_raw && m_reports.size() % sensorReportSize ? 1 : 0);
    size_t last = total;
    if (m_paced) {
        const double elapsed = monotonicSeconds() - m_startMonotonic;
        // The extra one accounts for sample 0 being due at time zero: at 100 Hz, 0.055 s after the
        // start, samples 0 to 5 are due. After a late wake-up the whole backlog goes out in one
        // call.
        last = std::min(total, static_cast<size_t>(elapsed * m_rateHz) + 1);
    } else {
        last = std::min(total, m_next + 512); // in chunks, so the thread can see a stop request
    }
    for (; m_next < last; ++m_next) {
        // Derived from the index rather than from the delivery time, so samples keep their exact
        // spacing even when the replay runs as fast as possible.
        const double time = m_startTime + static_cast<double>(m_next) / m_rateHz;
        if (m_raw) {
            const size_t offset = m_next * sensorReportSize;
            // The length is cut to what remains, so the partial tail is passed with its true size
            // and nothing past the end of the vector is read.
            reader.handleReport(m_reports.data() + offset, std::min(sensorReportSize, m_reports.size() - offset), time);
        } else {
            const auto& s = m_samples[m_next];
            reader.process(s.x, s.y, s.z, time);
        }
    }
    return m_next < total;
}

// ---- IIO ----

bool IioAccelerometerSource::parseChannelType(const std::string& text, Channel* channel)
{
    char endian[3] = {};
    char sign = 0;
    unsigned bits = 0;
    unsigned storage = 0;
    unsigned shift = 0;
    // All five parts are required. "le:s12/16>>4" gives little-endian, signed, 12 significant
    // bits, 16 bits of storage and a shift of 4.
    if (std::sscanf(text.c_str(), "%2[bel]:%c%u/%u>>%u", endian, &sign, &bits, &storage, &shift) != 5)
        return false;
    // readChannel() and layoutScan() depend on these bounds: a storage size of zero would divide
    // by zero in the layout, and zero bits would break the sign test. The channel is written after
    // the checks, so a refused text leaves it unchanged.
    if ((sign != 's' && sign != 'u') || bits == 0 || bits > 64
        || (storage != 8 && storage != 16 && storage != 32 && storage != 64) || bits + shift > storage)
        return false;
    channel->bigEndian = std::strcmp(endian, "be") == 0;
    channel->isSigned = sign == 's';
    channel->bits = static_cast<int>(bits);
    channel->storageBytes = static_cast<int>(storage / 8);
    channel->shift = static_cast<int>(shift);
    return true;
}

int IioAccelerometerSource::layoutScan(std::vector<Channel*> channels)
{
    // The vector is a copy but its pointers lead to the caller's channels, so sorting leaves the
    // caller's order alone while the offsets below are stored in the caller's objects.
    std::sort(channels.begin(), channels.end(), [](const Channel* a, const Channel* b) { return a->index < b->index; });
    int offset = 0;
    int largest = 1;
    for (Channel* channel : channels) {
        const int size = channel->storageBytes;
        // Rounds up to a multiple of the channel's size. Three 2-byte axes take offsets 0, 2 and
        // 4; an 8-byte element after them moves from 6 to 8, and the scan ends at 16.
        offset = (offset + size - 1) / size * size;
        channel->offset = offset;
        offset += size;
        largest = std::max(largest, size);
    }
    // The padding keeps the next scan aligned as well: a 4-byte channel followed by a 2-byte one
    // ends at 6 and is padded to 8.
    return (offset + largest - 1) / largest * largest;
}

std::int64_t IioAccelerometerSource::readChannel(const std::uint8_t* scan, const Channel& channel)
{
    std::uint64_t value = 0;
    const std::uint8_t* p = scan + channel.offset;
    for (int i = 0; i < channel.storageBytes; ++i) {
        // Visits the bytes from most to least significant in either byte order: little-endian 34
        // 12 and big-endian 12 34 both give 0x1234.
        const int byte = channel.bigEndian ? i : channel.storageBytes - 1 - i;
        value = (value << 8) | p[byte];
    }
    value >>= channel.shift;
    // A full 64-bit value needs no mask, and shifting by 64 would be undefined. For "le:s12/16>>4"
    // the bytes F0 FF give 0xFFF0, shifted 0xFFF; its top bit, bit 11, is set, so the upper bits
    // are filled and the result is -1.
    if (channel.bits < 64) {
        const std::uint64_t mask = (std::uint64_t{1} << channel.bits) - 1;
        value &= mask;
        if (channel.isSigned && (value >> (channel.bits - 1)) & 1)
            value |= ~mask;
    }
    return static_cast<std::int64_t>(value);
}

std::unique_ptr<IioAccelerometerSource> IioAccelerometerSource::openFirst(const std::string& sysfsRoot,
                                                                          const std::string& devRoot)
{
    const std::string devices = sysfsRoot + "/bus/iio/devices";
    for (const auto& name : listFolder(devices)) {
        // The same folder also holds trigger entries, which have no scan elements to read.
        if (name.rfind("iio:device", 0) != 0)
            continue;
        const std::string folder = devices + "/" + name;
        if (::access((folder + "/scan_elements/in_accel_x_en").c_str(), F_OK) != 0)
            continue;
        std::unique_ptr<IioAccelerometerSource> source(new IioAccelerometerSource);
        // A candidate that fails here is destroyed and the search goes on with the next device.
        if (source->setUp(folder, devRoot))
            return source;
    }
    return nullptr;
}

bool IioAccelerometerSource::setUp(const std::string& folder, const std::string& devRoot)
{
    m_folder = folder;
    const std::string device = folder.substr(folder.rfind('/') + 1);
    m_name = readText(folder + "/name").value_or(device);
    const std::string scan = folder + "/scan_elements/";

    // Scan elements can only change while the buffer is off.
    writeText(folder + "/buffer/enable", "0");
    const char* axisNames[3] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        const std::string prefix = scan + "in_accel_" + axisNames[a];
        // The result of the write is not tested, because the value read back below decides: an
        // axis that was already enabled passes even if the attribute cannot be written.
        writeText(prefix + "_en", "1");
        const auto type = readText(prefix + "_type");
        const auto index = readNumber(prefix + "_index");
        if (readNumber(prefix + "_en").value_or(0) != 1 || !type || !index || !parseChannelType(*type, &m_axes[a])) {
            logFormat("AccelerometerReader: IIO device %s: cannot enable the %s axis", device.c_str(), axisNames[a]);
            return false;
        }
        m_axes[a].index = static_cast<int>(*index);
        const std::string base = folder + "/in_accel_" + axisNames[a];
        // Without a scale file the raw value is taken as it is, and without an offset file nothing
        // is added.
        m_scale[a] = firstNumber({base + "_scale", folder + "/in_accel_scale"}).value_or(1.0);
        m_offset[a] = firstNumber({base + "_offset", folder + "/in_accel_offset"}).value_or(0.0);
    }

    // Every enabled element takes its place in a scan, ours or not.
    std::vector<Channel> others;
    for (const auto& file : listFolder(scan)) {
        if (!endsWith(file, "_en") || file.rfind("in_accel_x", 0) == 0 || file.rfind("in_accel_y", 0) == 0
            || file.rfind("in_accel_z", 0) == 0)
            continue;
        // Disabled elements take up no bytes in a scan and must stay out of the layout.
        if (readNumber(scan + file).value_or(0) != 1)
            continue;
        const std::string stem = file.substr(0, file.size() - 3);
        Channel channel;
        const auto type = readText(scan + stem + "_type");
        const auto index = readNumber(scan + stem + "_index");
        // Without the size of an enabled element the offsets of those behind it are unknown, so
        // set-up fails rather than reading the axes from wrong positions.
        if (!type || !index || !parseChannelType(*type, &channel)) {
            logFormat("AccelerometerReader: IIO device %s: unreadable scan element %s", device.c_str(), stem.c_str());
            return false;
        }
        channel.index = static_cast<int>(*index);
        others.push_back(channel);
    }
    // Pointers into others are taken once it is complete, since a later push_back could move its
    // elements. Afterwards the offsets in m_axes and the scan size are all that is kept of the
    // layout.
    std::vector<Channel*> all{&m_axes[0], &m_axes[1], &m_axes[2]};
    for (auto& channel : others)
        all.push_back(&channel);
    m_scanSize = layoutScan(all);

    // Raise the sampling frequency where the device allows.
    for (const std::string stem : {"/in_accel_sampling_frequency", "/sampling_frequency"}) {
        // The first of the two attributes that exists is used and the other is ignored, even if
        // the rate could not be raised.
        if (::access((folder + stem).c_str(), F_OK) != 0)
            continue;
        if (const auto available = readText(folder + stem + "_available")) {
            if (const auto best = bestFrequency(*available)) {
                char text[32];
                std::snprintf(text, sizeof text, "%g", *best);
                writeText(folder + stem, text);
            }
        }
        // Read back because the driver may settle on another rate than the one requested. Zero
        // means unknown, for which 100 Hz is assumed wherever a rate is needed.
        m_frequency = readNumber(folder + stem).value_or(0);
        break;
    }

    // A device without a trigger of its own gets its data-ready trigger when it has one.
    if (const auto current = readText(folder + "/trigger/current_trigger"); current && current->empty()) {
        const std::string wanted = m_name + "-" + device.substr(device.find(':') + 1);
        const std::string devices = folder.substr(0, folder.rfind('/'));
        for (const auto& entry : listFolder(devices)) {
            if (entry.rfind("trigger", 0) == 0 && readText(devices + "/" + entry + "/name") == wanted) {
                writeText(folder + "/trigger/current_trigger", wanted);
                break;
            }
        }
    }

    // Wake the reader for a batch of samples rather than for every one of them.
    const int batch = std::max(1, static_cast<int>((m_frequency > 0 ? m_frequency : 100) * batchMs / 1000));
    // At 100 Hz the batch is 2 samples and the length 64; at 1000 Hz they are 25 and 100. The room
    // beyond the watermark holds samples that arrive while the thread is late.
    writeText(folder + "/buffer/length", std::to_string(std::max(64, 4 * batch)));
    writeText(folder + "/buffer/watermark", std::to_string(batch));
    // A refused write is accepted when the buffer nevertheless reads back as enabled.
    if (!writeText(folder + "/buffer/enable", "1") && readNumber(folder + "/buffer/enable").value_or(0) != 1) {
        logFormat("AccelerometerReader: IIO device %s: cannot enable its buffer (%s)", device.c_str(),
                  std::strerror(errno));
        return false;
    }
    m_devicePath = devRoot + "/" + device;
    // Non-blocking mode is essential: pump() reads until the device has nothing more, and would
    // otherwise hang there and miss a stop request.
    m_fd = ::open(m_devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        logFormat("AccelerometerReader: cannot open %s (%s)", m_devicePath.c_str(), std::strerror(errno));
        // The destructor switches the buffer off only for an open descriptor, so this path has to
        // do it itself.
        writeText(folder + "/buffer/enable", "0");
        return false;
    }
    return true;
}

IioAccelerometerSource::~IioAccelerometerSource()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        writeText(m_folder + "/buffer/enable", "0");
    }
}

std::string IioAccelerometerSource::description() const
{
    char text[64];
    std::snprintf(text, sizeof text, " at %g Hz", m_frequency);
    return "IIO accelerometer " + m_name + " (" + m_devicePath + ")" + (m_frequency > 0 ? text : "");
}

bool IioAccelerometerSource::pump(AccelerometerReader& reader)
{
    std::uint8_t chunk[4096];
    for (;;) {
        const ssize_t n = readAvailable(m_fd, chunk, sizeof chunk, m_devicePath);
        // Zero means the device is drained for now and the source goes on; a negative result ends
        // it.
        if (n <= 0)
            return n == 0;
        // A read may stop in the middle of a scan, so bytes are collected here and cut into
        // complete scans below.
        m_pending.insert(m_pending.end(), chunk, chunk + n);
        // Scans that arrive together were taken 1/frequency apart, the last one about now.
        const size_t scanSize = static_cast<size_t>(m_scanSize);
        const size_t count = m_pending.size() / scanSize;
        const double period = 1.0 / (m_frequency > 0 ? m_frequency : 100.0);
        const double now = wallClockSeconds();
        for (size_t i = 0; i < count; ++i) {
            double g[3];
            // IIO defines (raw + offset) * scale as m/s², hence the division to reach g. A raw
            // 16384 with offset 0 and scale 0.000598 is about 9.80 m/s², or 1 g.
            for (int a = 0; a < 3; ++a)
                g[a] = (static_cast<double>(readChannel(m_pending.data() + i * scanSize, m_axes[a])) + m_offset[a])
                    * m_scale[a] / standardGravity;
            // Four scans at 100 Hz are dated 30, 20, 10 and 0 ms before now. The second term keeps
            // times rising when batches overlap or the clock is set back: after 10.000, a computed
            // 9.998 becomes 10.005.
            const double time = std::max(now - static_cast<double>(count - 1 - i) * period, m_lastTime + period / 2);
            m_lastTime = time;
            reader.process(g[0], g[1], g[2], time);
        }
        // Bytes of an incomplete scan stay for the next read: with 8-byte scans, 20 pending bytes
        // give two scans and leave 4.
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(count * scanSize));
    }
}

// ---- evdev ----

std::unique_ptr<EvdevAccelerometerSource> EvdevAccelerometerSource::openFirst(const std::string& devRoot)
{
    const std::string folder = devRoot + "/input";
    for (const auto& name : listFolder(folder)) {
        if (name.rfind("event", 0) != 0)
            continue;
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Nodes this process may not open are passed over silently.
        if (fd < 0)
            continue;
        // The property bits come as an array of longs, its size rounded up so that the last bits
        // fit.
        unsigned long props[(INPUT_PROP_CNT + 8 * sizeof(unsigned long) - 1) / (8 * sizeof(unsigned long))] = {};
        const unsigned bit = INPUT_PROP_ACCELEROMETER;
        const size_t bitsPerWord = 8 * sizeof(unsigned long);
        if (::ioctl(fd, EVIOCGPROP(sizeof props), props) < 0
            || !((props[bit / bitsPerWord] >> (bit % bitsPerWord)) & 1)) {
            ::close(fd);
            continue;
        }
        std::unique_ptr<EvdevAccelerometerSource> source(new EvdevAccelerometerSource);
        source->m_path = path;
        // From here on the source owns the descriptor and its destructor closes it.
        source->m_fd = fd;
        const int codes[3] = {ABS_X, ABS_Y, ABS_Z};
        for (int a = 0; a < 3; ++a) {
            // An axis that reports no resolution keeps the divisor 1, which also rules out a
            // division by zero.
            input_absinfo info{};
            if (::ioctl(fd, EVIOCGABS(codes[a]), &info) == 0 && info.resolution > 0)
                source->m_unitsPerG[a] = info.resolution;
        }
        return source;
    }
    return nullptr;
}

EvdevAccelerometerSource::~EvdevAccelerometerSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string EvdevAccelerometerSource::description() const { return "evdev accelerometer " + m_path; }

bool EvdevAccelerometerSource::pump(AccelerometerReader& reader)
{
    input_event events[64];
    for (;;) {
        const ssize_t n = readAvailable(m_fd, events, sizeof events, m_path);
        if (n <= 0)
            return n == 0;
        // evdev hands out whole events, so unlike the IIO stream there is no remainder to keep
        // between reads.
        for (size_t i = 0; i < static_cast<size_t>(n) / sizeof(input_event); ++i) {
            const input_event& e = events[i];
            // ABS_X, ABS_Y and ABS_Z are 0, 1 and 2, so the code serves as the array index. The
            // kernel leaves out axes that have not changed, which is why m_value persists between
            // reports; a sample is passed on at SYN_REPORT, when all axes of that moment are in.
            if (e.type == EV_ABS && e.code <= ABS_Z)
                m_value[e.code - ABS_X] = e.value / m_unitsPerG[e.code - ABS_X];
            else if (e.type == EV_SYN && e.code == SYN_REPORT) // event times are CLOCK_REALTIME by default
                reader.process(m_value[0], m_value[1], m_value[2],
                               static_cast<double>(e.input_event_sec) + static_cast<double>(e.input_event_usec) * 1e-6);
        }
    }
}

std::unique_ptr<AccelerometerSource> openAccelerometer(const std::string& sysfsRoot, const std::string& devRoot)
{
    std::unique_ptr<AccelerometerSource> source = IioAccelerometerSource::openFirst(sysfsRoot, devRoot);
    if (!source)
        source = EvdevAccelerometerSource::openFirst(devRoot);
    // Finding no device is logged but is no error here, so the caller has to be ready for a null
    // result.
    if (source)
        logLine("AccelerometerReader: opened " + source->description());
    else
        logLine("AccelerometerReader: no accelerometer opened");
    return source;
}

} // namespace tolvane::helper
