#pragma once

// Running the driver to its end from a test, and a runtime folder whose driver is a stand-in.

#include "download/engine/DownloaderService.h"

#include <QJsonObject>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace tolvane::test {

class ManagedProcess;

struct RunOutcome {
    bool launched = false;
    std::optional<DriverLaunchError> launchError;
    std::vector<DriverEvent> events;
    std::optional<int> exitStatus;
    std::shared_ptr<DownloaderTaskHandle> handle;
    bool finished() const { return exitStatus.has_value(); }
};

// Starts a run; the returned outcome fills in as events arrive (keep the pointer while waiting).
std::shared_ptr<RunOutcome> startRun(const QString& action, const QJsonObject& request);
// Starts a run and processes events until it has finished (or the time is up).
std::shared_ptr<RunOutcome> runToEnd(const QString& action, const QJsonObject& request, int timeoutMs = 30000);

// A runtime folder (python linked to /usr/bin/python3) whose driver is `script` from this test folder.
QString makeRuntimeWithDriver(const QString& script = QStringLiteral("fake_driver.py"));

// Debian's python3 with yt_dlp, ffmpeg and ffprobe are all here.
bool haveRealEngine();

// Starts media_server.py (it makes its media first) and returns its port, 0 when it did not come up.
int startMediaServer(ManagedProcess& server);

// A suite over Debian's yt-dlp with one media_server.py for all its tests; each test is skipped where the
// engine is missing and starts with the runtime of the build tree.
class RealEngineSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    static int mediaPort() { return s_port; }

private:
    static ManagedProcess* s_server;
    static int s_port;
};

// The root's EngineOverride/site-packages holding the stand-in engine of this folder.
void installFakeEngineOverride();
void removeEngineOverride();

} // namespace tolvane::test
