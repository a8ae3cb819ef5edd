/*
 * Turns each knock accepted by the reader into a count, a decaying score, a log line, a JSON event
 * file and an optional publisher call. startReader() connects the reader to handleSlap(), which
 * therefore runs on whichever thread feeds the reader. The callback holds a plain pointer to the
 * service, so the service must outlive its use. Pausing drops knocks in handleSlap(); the reader
 * itself keeps processing samples.
 */
#include "helper/DaemonService.h"

#include "helper/HelperLog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::helper {

namespace {

std::string jsonNumber(double value)
{
    // JSON has no notation for NaN or infinity, so these are written as 0.
    if (!std::isfinite(value))
        value = 0;
    char buffer[64];
    // Seventeen significant digits are enough to restore the exact double.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write() may accept only part of the data, so the loop continues from the first unwritten
        // byte.
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

double wallClockSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

const char* severityForAmplitude(double amplitude)
{
    // Each limit belongs to the class above it: 0.1 is "medium" and 0.3 is "hard".
    if (amplitude < 0.1)
        return "light";
    if (amplitude < 0.3)
        return "medium";
    if (amplitude < 0.6)
        return "hard";
    return "brutal";
}

DaemonService::DaemonService(std::string eventFilePath)
    : m_eventFilePath(std::move(eventFilePath)), m_clock(wallClockSeconds)
{}

std::shared_ptr<AccelerometerReader> DaemonService::startReader()
{
    m_reader = std::make_shared<AccelerometerReader>();
    m_reader->setOnSlap([this](double amplitude) { handleSlap(amplitude); });
    return m_reader;
}

void DaemonService::handleSlap(double amplitude)
{
    if (m_isPaused.load())
        return;
    const double now = m_clock();
    const double elapsed = now - m_lastSlapTime;
    // The old score halves with every decayHalfLife elapsed, then this knock adds 1: a score of 4
    // becomes 3 after one half-life. Computing it on demand needs no timer.
    m_score = m_score * std::exp2(-elapsed / decayHalfLife) + 1;
    m_lastSlapTime = now;
    ++m_slapCount;
    const std::string severity = severityForAmplitude(amplitude);
    logFormat("TolvaneHelper: slap #%lld  amp=%.4f  sev=%s  score=%.2f", static_cast<long long>(m_slapCount), amplitude,
              severity.c_str(), m_score);
    writeEventFile(severity, amplitude);
    if (m_publisher)
        m_publisher(SlapNotice{amplitude, severity, m_slapCount});
}

bool DaemonService::writeEventFile(const std::string& severity, double amplitude)
{
    const std::string json = "{\"slapNumber\":" + std::to_string(m_slapCount)
        + ",\"amplitude\":" + jsonNumber(amplitude) + ",\"severity\":" + jsonString(severity)
        + ",\"timestamp\":" + jsonNumber(m_clock()) + "}";

    const auto slash = m_eventFilePath.rfind('/');
    // The temporary file must share the target's folder, because rename() cannot cross file
    // systems. For "/event.json" the slash is at 0, and the minimum length of 1 keeps "/".
    const std::string folder = slash == std::string::npos ? "." : m_eventFilePath.substr(0, std::max<size_t>(slash, 1));
    std::string temp = folder + "/.event.json.XXXXXX";
    auto fail = [&](int error, bool removeTemp) {
        if (removeTemp)
            ::unlink(temp.c_str());
        logFormat("TolvaneHelper: event write failed: %s", std::strerror(error));
        return false;
    };

    // mkostemp() replaces the X characters inside temp, so the later calls use the real name. It
    // creates the file for its owner alone, hence the fchmod() that lets others read it.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno, false);
    if (!writeAll(fd, json) || ::fchmod(fd, 0644) != 0) {
        // Saved first because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return fail(error, true);
    }
    if (::close(fd) != 0)
        return fail(errno, true);
    // The rename replaces the old file in one step, so someone reading it sees either the previous
    // event or the new one in full.
    if (::rename(temp.c_str(), m_eventFilePath.c_str()) != 0)
        return fail(errno, true);
    logFormat("SLAP_EVENT_WRITTEN path=%s slapNumber=%lld", m_eventFilePath.c_str(),
              static_cast<long long>(m_slapCount));
    return true;
}

void DaemonService::pause()
{
    m_isPaused = true;
    logLine("TolvaneHelper: paused");
}

void DaemonService::resume()
{
    m_isPaused = false;
    // The detector kept receiving samples during the pause; a fresh one discards what it gathered
    // then.
    if (m_reader)
        m_reader->replaceDetector();
    logLine("TolvaneHelper: resumed + detector reset");
}

void DaemonService::setMinAmplitude(double amplitude, std::int64_t cooldownMs)
{
    // A non-finite amplitude would survive the clamp and reject every knock: keep the current value.
    if (std::isfinite(amplitude)) {
        const double a = std::clamp(amplitude, 0.05, 1.0);
        if (m_reader)
            m_reader->setMinAmplitude(a);
        logFormat("TolvaneHelper: minAmplitude → %.4f", a);
    } else {
        logLine("TolvaneHelper: minAmplitude ignored: not a finite number");
    }
    // Applied even when the amplitude was ignored: 20 becomes 100 ms, and 20000 becomes 10000 ms,
    // passed on as 10 seconds.
    const std::int64_t c = std::clamp<std::int64_t>(cooldownMs, 100, 10000);
    if (m_reader)
        m_reader->setCooldown(static_cast<double>(c) / 1000.0);
    logFormat("TolvaneHelper: cooldown → %lld ms", static_cast<long long>(c));
}

DaemonService::Status DaemonService::requestStatus() const
{
    // Before startReader() there are no settings to read, so fixed figures are reported.
    if (!m_reader)
        return {m_isPaused.load(), 0.05, 750};
    const auto settings = m_reader->settings();
    return {m_isPaused.load(), settings.minAmplitude, static_cast<std::int64_t>(settings.cooldown * 1000.0)};
}

} // namespace tolvane::helper
