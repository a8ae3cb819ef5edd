/*
 * Starts driver runs for the tests, collects their events in a RunOutcome, and prepares the
 * runtimes and engines they run against. startRun returns at once and its outcome fills in from
 * callbacks, so events arrive only while the caller processes the event loop, as runToEnd does.
 * RealEngineSuite shares one media server between all tests of a suite through static members, set
 * up before the first test and deleted after the last.
 */
#include "DriverTestSupport.h"

#include "TestSupport.h"
#include "download/engine/DownloadFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tolvane::test {

std::shared_ptr<RunOutcome> startRun(const QString& action, const QJsonObject& request)
{
    auto outcome = std::make_shared<RunOutcome>();
    // The callbacks hold only a weak pointer because the outcome owns the run's handle, and a
    // strong one could keep both alive in a circle. Events that come after the test has dropped
    // the outcome are ignored.
    std::weak_ptr<RunOutcome> weak = outcome;
    auto launched = DownloaderService::run(
        action, request,
        [weak](const DriverEvent& event) {
            if (auto o = weak.lock())
                o->events.push_back(event);
        },
        [weak](int status) {
            if (auto o = weak.lock())
                o->exitStatus = status;
        });
    if (launched) {
        outcome->launched = true;
        outcome->handle = *launched;
    } else {
        outcome->launchError = launched.error();
    }
    return outcome;
}

std::shared_ptr<RunOutcome> runToEnd(const QString& action, const QJsonObject& request, int timeoutMs)
{
    auto outcome = startRun(action, request);
    // A timeout isn't reported here; it shows only in finished() still being false. After a failed
    // launch there is nothing to wait for.
    if (outcome->launched)
        waitFor([&] { return outcome->finished(); }, timeoutMs);
    return outcome;
}

QString makeRuntimeWithDriver(const QString& script)
{
    const QString root = makeTempFolder(u"runtime"_s);
    const QString arch = QDir(root).filePath(u"runtime-"_s + DownloaderService::architectureName());
    QDir().mkpath(arch + u"/python/bin"_s);
    QDir().mkpath(root + u"/driver"_s);
    QFile::link(u"/usr/bin/python3"_s, arch + u"/python/bin/python3"_s);
    // The link gets the fixed driver name whatever the script is called. Writing to it would
    // change the file in the source tree.
    QFile::link(sourcePath(u"tests/download/engine/"_s + script), root + u"/driver/zodizeveza_driver.py"_s);
    return root;
}

bool haveRealEngine()
{
    return QFileInfo::exists(u"/usr/bin/python3"_s) && haveProgram(u"ffmpeg"_s) && haveProgram(u"ffprobe"_s)
        && runCommand(u"/usr/bin/python3"_s, {u"-c"_s, u"import yt_dlp"_s}) == 0;
}

int startMediaServer(ManagedProcess& server)
{
    const QString folder = makeTempFolder(u"media"_s);
    if (!server.start(u"/usr/bin/python3"_s,
                      {sourcePath(u"tests/download/engine/media_server.py"_s), u"--folder"_s, folder})) {
        return 0;
    }
    const QString line = server.waitForLine([](const QString& l) { return l.startsWith(u"PORT "_s); }, 30000);
    // "PORT 8123" gives 8123 after the first five characters are cut; text without a number gives
    // 0.
    return line.mid(5).trimmed().toInt();
}

ManagedProcess* RealEngineSuite::s_server = nullptr;
int RealEngineSuite::s_port = 0;

void RealEngineSuite::SetUpTestSuite()
{
    if (!haveRealEngine())
        return;
    s_server = new ManagedProcess;
    s_port = startMediaServer(*s_server);
}

void RealEngineSuite::TearDownTestSuite()
{
    delete s_server;
    s_server = nullptr;
    s_port = 0;
}

void RealEngineSuite::SetUp()
{
    // The skip must come before the port check, since without the engine no server is started and
    // the port stays 0.
    if (!haveRealEngine())
        GTEST_SKIP() << "needs /usr/bin/python3 with yt_dlp, ffmpeg and ffprobe";
    ASSERT_GT(s_port, 0) << "the media server did not start";
    DownloaderService::setRuntimeRootOverride(std::nullopt);
}

void installFakeEngineOverride()
{
    const auto sitePackages = downloads::engineOverrideSitePackagesFolder();
    if (!sitePackages)
        return;
    const QString target = QDir(*sitePackages).filePath(u"yt_dlp"_s);
    QDir().mkpath(target);
    const QDir source(sourcePath(u"tests/download/engine/fake_yt_dlp/yt_dlp"_s));
    for (const QString& name : source.entryList({u"*.py"_s}, QDir::Files)) {
        // QFile::copy doesn't overwrite an existing file, so a copy from an earlier call has to go
        // first.
        QFile::remove(QDir(target).filePath(name));
        QFile::copy(source.filePath(name), QDir(target).filePath(name));
    }
}

void removeEngineOverride()
{
    const auto root = downloads::downloaderRootFolder();
    if (root)
        QDir(QDir(*root).filePath(u"EngineOverride"_s)).removeRecursively();
}

} // namespace tolvane::test
