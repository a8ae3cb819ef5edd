/*
 * Follows a slap after detection: the service updates a decaying score, grades the severity,
 * writes the event file and hands a notice to the publisher. The clock and the publisher are plain
 * callbacks, so decay and delivery are tested without waiting or a real receiver. Settings pass
 * through the service to its reader, and pausing stops the service's part while the reader keeps
 * running. The last test covers a separate question, which peer process may connect.
 */
#include "helper/DaemonService.h"
#include "HelperTestUtil.h"
#include "helper/KnockFixture.h"
#include "helper/PeerCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvane::helper;
using tolvane::helper::test::LogCapture;

namespace {

// Gives a test its own folder and deletes it with its contents at the end of the scope. Declare it
// before the service that writes there: locals are destroyed in reverse order, so the folder then
// outlives its user.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char path[] = "/tmp/tolvane-helper-test-XXXXXX";
        m_path = ::mkdtemp(path);
    }
    ~TempFolder() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Returns an empty string when the file cannot be opened, so a missing event file shows up as a
// failed comparison.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// Tests each threshold from both sides; a value equal to a threshold already belongs to the higher
// grade, so 0.3 is hard and 0.2999 medium.
TEST(DaemonService, SeverityBoundaries)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "light"}, {0.0999, "light"}, {0.1, "medium"}, {0.2999, "medium"},
        {0.3, "hard"},  {0.5999, "hard"},  {0.6, "brutal"}, {3.0, "brutal"},
    };
    for (const auto& [amplitude, severity] : cases)
        EXPECT_STREQ(severityForAmplitude(amplitude), severity) << amplitude;
}

TEST(DaemonService, ScoreDecaysWithAThirtySecondHalfLife)
{
    // The new score is old × 2^(-gap / 30) + 1. From a score of 1, 30 s gives 0.5 + 1 = 1.5 and 60
    // s gives 0.25 + 1 = 1.25.
    const std::pair<double, double> cases[] = {{30, 1.5}, {60, 1.25}, {0.1, 1 + std::exp2(-0.1 / 30)}};
    for (const auto& [gap, expected] : cases) {
        TempFolder folder;
        DaemonService service(folder.path() + "/event.json");
        double now = 1000;
        // Captures now by reference, so raising it below moves the service's clock.
        service.setClock([&] { return now; });
        service.handleSlap(0.4);
        EXPECT_EQ(service.score(), 1);
        now += gap;
        service.handleSlap(0.4);
        EXPECT_NEAR(service.score(), expected, 1e-12) << gap;
    }
}

TEST(DaemonService, EventFileAndNoticeCarryTheSameNumbers)
{
    TempFolder folder;
    const std::string path = folder.path() + "/event.json";
    DaemonService service(path);
    // A clock that stands still means no decay, so the second slap logs a score of exactly 2.00.
    service.setClock([] { return 1700000000.25; });
    std::vector<SlapNotice> notices;
    service.setPublisher([&](const SlapNotice& notice) { notices.push_back(notice); });
    LogCapture log;
    service.handleSlap(0.2);
    service.handleSlap(0.7);
    service.handleSlap(0.45);

    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[2].slapNumber, 3);
    EXPECT_EQ(notices[2].severity, "hard");
    EXPECT_EQ(notices[2].amplitude, 0.45);
    // The file holds just the latest slap, not a history. Amplitudes are written with 17
    // significant digits so the double reads back unchanged, which turns 0.45 into
    // 0.45000000000000001.
    EXPECT_EQ(readFile(path),
              "{\"slapNumber\":3,\"amplitude\":0.45000000000000001,\"severity\":\"hard\","
              "\"timestamp\":1700000000.25}");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits. 0644 lets other users read the file while only the owner
    // can write it.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_TRUE(log.has("TolvaneHelper: slap #2  amp=0.7000  sev=brutal  score=2.00"));
    EXPECT_TRUE(log.has("SLAP_EVENT_WRITTEN path=" + path + " slapNumber=3"));
    // No temporary files are left behind.
    EXPECT_EQ(std::system(("test $(ls -A '" + folder.path() + "' | wc -l) -eq 1").c_str()), 0);
}

// The parent folder does not exist, so both writes fail. The notice must still go out and the slap
// number still advance, since the file and the notice are separate channels.
TEST(DaemonService, FailedEventWriteStillSignals)
{
    TempFolder folder;
    DaemonService service(folder.path() + "/missing/event.json");
    int notices = 0;
    service.setPublisher([&](const SlapNotice& notice) {
        ++notices;
        EXPECT_EQ(notice.slapNumber, notices);
    });
    LogCapture log;
    service.handleSlap(0.3);
    service.handleSlap(0.3);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(service.slapCount(), 2);
    EXPECT_EQ(log.count("TolvaneHelper: event write failed: "), 2);
    EXPECT_TRUE(log.has("TolvaneHelper: event write failed: No such file or directory"));
}

TEST(DaemonService, PausedServicePublishesNothing)
{
    TempFolder folder;
    const std::string path = folder.path() + "/event.json";
    DaemonService service(path);
    int notices = 0;
    service.setPublisher([&](const SlapNotice&) { ++notices; });
    auto reader = service.startReader();
    service.pause();
    // Pausing twice and resuming once below shows that pauses do not nest.
    service.pause();
    // Capturing starts after the pauses, so anything they log stays out of the zero count below.
    LogCapture log;
    const auto samples = knockSamples(KnockFixture{});
    for (size_t i = 0; i < samples.size(); ++i)
        reader->process(samples[i].x, samples[i].y, samples[i].z, 1000 + i / 100.0);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(service.slapCount(), 0);
    EXPECT_EQ(service.score(), 0);
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
    EXPECT_EQ(log.count("TolvaneHelper: "), 0);
    EXPECT_GE(log.count("SLAP_DBG: ACCEPTED"), 1); // the reader still runs

    service.resume();
    EXPECT_FALSE(service.isPaused());
    // The times jump to 2000, well past the first run, so the cool-down from the knock accepted
    // while paused has expired.
    for (size_t i = 0; i < samples.size(); ++i)
        reader->process(samples[i].x, samples[i].y, samples[i].z, 2000 + i / 100.0);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(::access(path.c_str(), F_OK), 0);
}

TEST(DaemonService, SettingsAreClampedAndReported)
{
    // Without a reader the service reports its own fallback values; once one is started, the
    // reported numbers change to 0.18 and 950.
    DaemonService withoutReader("/nonexistent/event.json");
    const auto defaults = withoutReader.requestStatus();
    EXPECT_EQ(defaults.minAmplitude, 0.05);
    EXPECT_EQ(defaults.cooldownMs, 750);

    DaemonService service("/nonexistent/event.json");
    service.startReader();
    auto status = service.requestStatus();
    EXPECT_FALSE(status.isPaused);
    EXPECT_EQ(status.minAmplitude, 0.18);
    EXPECT_EQ(status.cooldownMs, 950);

    struct Case {
        double amplitude;
        std::int64_t cooldownMs;
        double storedAmplitude;
        std::int64_t reportedCooldownMs;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The rows run in order on one service, so the non-finite amplitudes keep the 0.3 set by the
    // third row. The cool-down is still applied in those rows, clamped to 100 to 10000 ms; even
    // the largest 64-bit value ends at 10000 without overflowing.
    const Case cases[] = {
        {0.01, 50, 0.05, 100},  {2.0, 20000, 1.0, 10000},
        {0.3, 1001, 0.3, 1000}, // 1.001 s × 1000 truncates
        {nan, 500, 0.3, 500}, // a non-finite amplitude keeps the current value
        {inf, -5, 0.3, 100},    {-inf, std::numeric_limits<std::int64_t>::max(), 0.3, 10000},
    };
    LogCapture log;
    for (const auto& c : cases) {
        service.setMinAmplitude(c.amplitude, c.cooldownMs);
        status = service.requestStatus();
        EXPECT_EQ(status.minAmplitude, c.storedAmplitude) << c.amplitude;
        EXPECT_EQ(status.cooldownMs, c.reportedCooldownMs) << c.cooldownMs;
    }
    EXPECT_TRUE(log.has("TolvaneHelper: minAmplitude → 0.0500"));
    EXPECT_TRUE(log.has("TolvaneHelper: cooldown → 100 ms"));
    EXPECT_EQ(log.count("TolvaneHelper: minAmplitude ignored"), 3);

    service.pause();
    EXPECT_TRUE(service.requestStatus().isPaused);
}

TEST(PeerCheck, RootOrTheAllowedUserRunningTheApplication)
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // readlink does not add a terminating zero, so the string is built from the returned length.
    const std::string exe(self, static_cast<size_t>(n));
    const pid_t pid = ::getpid();
    std::string reason;

    // A default policy names no user, so only uid 0 gets in.
    PeerPolicy rootOnly;
    EXPECT_TRUE(peerAllowed(rootOnly, 0, pid, &reason));
    EXPECT_FALSE(peerAllowed(rootOnly, 1000, pid, &reason));
    EXPECT_EQ(reason, "uid 1000 is not allowed");

    // The test process plays the peer: its own pid must lead to its own executable, which matches
    // the second entry in the list.
    PeerPolicy user{1000, {"/usr/bin/true", exe}, "/proc"};
    EXPECT_TRUE(peerAllowed(user, 1000, pid, &reason));
    EXPECT_FALSE(peerAllowed(user, 1001, pid, &reason));
    EXPECT_FALSE(peerAllowed(user, 1000, 0, &reason));
    user.allowedExecutables = {"/usr/bin/true"};
    EXPECT_FALSE(peerAllowed(user, 1000, pid, &reason));
    EXPECT_NE(reason.find("is not the application"), std::string::npos);
    // The executable is allowed again, but its link cannot be read under this root. A peer that
    // cannot be identified is refused.
    user.procRoot = "/nonexistent";
    user.allowedExecutables = {exe};
    EXPECT_FALSE(peerAllowed(user, 1000, pid, &reason));
}
