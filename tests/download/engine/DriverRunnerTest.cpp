/*
 * Drives the download service end to end against a scripted Python driver and checks the parsed
 * events, exit status, launch errors, leftover request files and activity log. The fixture points
 * the service at a temporary runtime folder through a static override, which single tests replace
 * with a broken or custom runtime. Most tests name a scenario in the request JSON and the driver
 * plays it; the engine check tests swap the driver script itself. Diagnostics and the activity log
 * outlive a run, so a test has to read them before it starts another one.
 */
#include "DriverTestSupport.h"
#include "TestSupport.h"

#include "download/engine/DownloadFolders.h"
#include "download/engine/DownloaderEngineManager.h"
#include "platform/ProcessSession.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;
using K = DownloaderError::Kind;

namespace {

class DriverRunner : public ::testing::Test {
protected:
    // The override is static state of the service, so it also reaches the runs that
    // DownloaderEngineManager starts on its own.
    void SetUp() override { DownloaderService::setRuntimeRootOverride(makeRuntimeWithDriver()); }
    void TearDown() override
    {
        // This also clears the overrides that tests set in their own bodies, which is why they
        // don't restore anything themselves.
        DownloaderService::setRuntimeRootOverride(std::nullopt);
        // An EngineOverride folder left on disk changes which part a dying driver is blamed on, so
        // it must not survive into the next test.
        removeEngineOverride();
    }

    // Fills the two fixed keys into a copy of `extra`, overwriting them if present. The result may
    // be a run that timed out, so callers check finished() before they rely on the events.
    static std::shared_ptr<RunOutcome> scenario(const QString& name, QJsonObject extra = {})
    {
        extra.insert("action"_L1, u"download"_s);
        extra.insert("scenario"_L1, name);
        return runToEnd(u"download"_s, extra);
    }

    static QStringList requestFiles()
    {
        // Hidden files are listed too, so a request left behind under a dot name would also be
        // noticed.
        return QDir(*downloads::requestsFolder()).entryList(QDir::Files | QDir::Hidden);
    }
};

// Gives nullopt both for an event of another type and for progress without a byte count. A
// comparison with a number then simply fails instead of dereferencing null.
std::optional<qint64> downloadedOf(const DriverEvent& event)
{
    const auto* progress = event.as<DriverEvent::Progress>();
    return progress ? progress->snapshot.downloadedBytes : std::nullopt;
}

} // namespace

TEST_F(DriverRunner, SplitAndMergedChunksArriveWholeAndInOrder)
{
    auto run = scenario(u"split"_s);
    ASSERT_TRUE(run->finished());
    ASSERT_EQ(run->events.size(), 3u);
    // The events must carry 1, 2 and 3 bytes in that order, so a lost, doubled or swapped line
    // shows up as a wrong number.
    for (qint64 i = 0; i < 3; ++i)
        EXPECT_EQ(downloadedOf(run->events[static_cast<size_t>(i)]), i + 1);
    EXPECT_EQ(*run->exitStatus, 0);
    EXPECT_TRUE(requestFiles().isEmpty());
}

TEST_F(DriverRunner, LastLineWithoutLineFeedIsParsedAndGarbageDropped)
{
    auto run = scenario(u"last_line"_s);
    ASSERT_TRUE(run->finished());
    // The count is exact: a line that can't be parsed must leave no event, not even an error.
    ASSERT_EQ(run->events.size(), 2u);
    EXPECT_TRUE(run->events[0].as<DriverEvent::PostProcessing>());
    EXPECT_EQ(run->events[1], (DriverEvent{DriverEvent::Done{u"/tmp/x.mp4"_s, std::nullopt, std::nullopt}}));
}

TEST_F(DriverRunner, EndOfRunRuleNamesTheDamagedPart)
{
    auto run = scenario(u"dies"_s);
    ASSERT_TRUE(run->finished());
    // The driver itself reports only the progress; the second event is the error the service adds
    // when a run ends without a terminal event.
    ASSERT_EQ(run->events.size(), 2u);
    EXPECT_EQ(downloadedOf(run->events[0]), 5);
    const auto* error = run->events[1].as<DriverEvent::Error>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error, DownloaderError(K::bundledRuntimeMissingOrDamaged));
    // The event carries 1000 characters of stderr, while the diagnostics excerpt of the same run
    // holds only 600.
    EXPECT_EQ(error->raw, QString(1000, u'e'));
    const auto diagnostics = DownloaderService::lastProcessDiagnostics();
    ASSERT_TRUE(diagnostics);
    EXPECT_EQ(diagnostics->action, u"download"_s);
    EXPECT_EQ(diagnostics->exitCode, 2);
    EXPECT_EQ(diagnostics->stderrExcerpt, QString(600, u'e'));

    // The call matters for its effect as well as its result: between two identical runs it is the
    // only thing that changes, and it moves the blame from the bundled runtime to the override.
    ASSERT_TRUE(downloads::engineOverrideSitePackagesFolder());
    run = scenario(u"dies"_s);
    ASSERT_EQ(run->events.size(), 2u);
    EXPECT_EQ(run->events[1].as<DriverEvent::Error>()->error, DownloaderError(K::downloaderOverrideDamaged));

    run = scenario(u"stderr_only"_s);
    ASSERT_EQ(run->events.size(), 1u);
    // The stderr text is passed on as it came, with its trailing line feed.
    EXPECT_EQ(run->events[0].as<DriverEvent::Error>()->raw, u"boom\n"_s);

    run = scenario(u"silent"_s);
    ASSERT_TRUE(run->finished());
    // A run can end with no event at all, so a caller that waits for a terminal event must watch
    // the exit status as well.
    EXPECT_TRUE(run->events.empty());

    // Events after a terminal one are delivered, and a terminal event suppresses the end-of-run error.
    run = scenario(
        u"lines"_s,
        {{"lines"_L1, QJsonArray{R"({"type":"error","code":"drm"})", R"({"type":"progress"})"}}, {"exit"_L1, 1}});
    ASSERT_EQ(run->events.size(), 2u);
    EXPECT_EQ(run->events[0].as<DriverEvent::Error>()->error, DownloaderError(K::drmProtected));
    EXPECT_TRUE(run->events[1].as<DriverEvent::Progress>());
}

TEST_F(DriverRunner, KilledDriverIsReportedLikeAnyKilledChild)
{
    auto run = scenario(u"killed"_s);
    ASSERT_TRUE(run->finished());
    // A plain Python process that kills itself with the same signal serves as the reference, so
    // the driver's status is compared with what runSystemProcess reports for other children.
    const SystemProcessResult direct = QCoro::waitFor(runSystemProcess(
        u"/usr/bin/python3"_s, {u"-c"_s, u"import os, signal; os.kill(os.getpid(), signal.SIGKILL)"_s}));
    EXPECT_EQ(direct.outcome, SystemProcessResult::Outcome::exited); // nobody asked it to stop
    // SIGKILL is 9, so this is 128 + 9 = 137, the number expected in the log line below.
    EXPECT_EQ(direct.exitCode, 128 + SIGKILL);
    EXPECT_EQ(*run->exitStatus, direct.exitCode);
    EXPECT_EQ(DownloaderService::lastProcessDiagnostics()->exitCode, direct.exitCode);
    EXPECT_TRUE(DownloaderEngineManager::activityLog().last().contains(u"download: process terminated (exit=137)"_s));
    // Not stopped by the application, so the end-of-run rule names the runtime.
    ASSERT_EQ(run->events.size(), 2u);
    EXPECT_EQ(run->events[1].as<DriverEvent::Error>()->error, DownloaderError(K::bundledRuntimeMissingOrDamaged));
}

TEST_F(DriverRunner, PassesArgumentsAndEnvironment)
{
    // The scenario answers with an info event whose fields carry what the driver saw: id is
    // compared with the runtime folder, and uploader holds the argument list as JSON text.
    auto run = runToEnd(u"fetch_info"_s,
                        QJsonObject{{"action"_L1, u"fetch_info"_s},
                                    {"scenario"_L1, u"environment"_s},
                                    {"url"_L1, u"https://v.test/é"_s}});
    ASSERT_EQ(run->events.size(), 1u);
    const auto& info = run->events[0].as<DriverEvent::Info>()->info;
    EXPECT_EQ(info.id, *DownloaderService::architectureRuntimeURL());
    EXPECT_EQ(info.title, u"1"_s);
    // The accented letter shows that the link survives the way into the request file and back
    // through the driver's output.
    EXPECT_EQ(info.webpageURL, u"https://v.test/é"_s);
    const auto arguments = QJsonDocument::fromJson(info.uploader->toUtf8()).array();
    ASSERT_EQ(arguments.size(), 1); // the request file only (the script is argv[0] for Python)
    EXPECT_TRUE(arguments[0].toString().startsWith(*downloads::requestsFolder() + u"/"_s));
    EXPECT_TRUE(arguments[0].toString().endsWith(u".json"_s));
    // For a file ABC.json the base name is ABC. Comparing it with its own upper case proves that
    // it has no lower-case letters.
    const QString uuid = QFileInfo(arguments[0].toString()).completeBaseName();
    EXPECT_EQ(uuid, uuid.toUpper());
    EXPECT_FALSE(QFile::exists(arguments[0].toString()));
}

TEST_F(DriverRunner, TerminateEndsTheGroupAsCancelled)
{
    auto run = startRun(u"download"_s, QJsonObject{{"action"_L1, u"download"_s}, {"scenario"_L1, u"sleep"_s}});
    ASSERT_TRUE(run->launched);
    ASSERT_TRUE(waitFor([&] { return !run->events.empty(); }, 10000));
    // The sleep scenario reports the process id of a helper it started in the info event's id
    // field.
    const pid_t child = static_cast<pid_t>(run->events[0].as<DriverEvent::Info>()->info.id.toLongLong());
    // Text that is no number converts to 0, and kill() with 0 addresses the test's own process
    // group. The check at the end would then ask about the wrong processes.
    ASSERT_GT(child, 0);
    EXPECT_TRUE(run->handle->isRunning());
    run->handle->terminate();
    ASSERT_TRUE(waitFor([&] { return run->finished(); }, 10000));
    EXPECT_FALSE(run->handle->isRunning());
    ASSERT_EQ(run->events.size(), 2u);
    // A stop that was asked for ends as cancelled, unlike the SIGKILL case above, which blames the
    // runtime.
    EXPECT_EQ(run->events[1].as<DriverEvent::Error>()->error, DownloaderError(K::cancelled));
    // The helper in the driver's group went with it.
    EXPECT_TRUE(waitFor([&] { return ::kill(child, 0) != 0; }, 5000));
    run->handle->terminate(); // after the end: harmless
}

TEST_F(DriverRunner, OverlongLineIsDroppedAndTheRunGoesOn)
{
    auto run = scenario(u"long_line"_s);
    ASSERT_TRUE(run->finished());
    // The overlong line gives neither an event nor an error, and Done still arrives.
    ASSERT_EQ(run->events.size(), 1u);
    EXPECT_TRUE(run->events[0].as<DriverEvent::Done>());
}

TEST_F(DriverRunner, MissingRuntimeThrowsAndWritesNothing)
{
    // The list is compared with its earlier state, so the test doesn't depend on the folder being
    // empty at the start.
    const QStringList before = requestFiles();
    DownloaderService::setRuntimeRootOverride(makeTempFolder(u"empty-runtime"_s));
    EXPECT_FALSE(DownloaderService::isRuntimeHealthy());
    auto run = startRun(u"download"_s, QJsonObject{{"action"_L1, u"download"_s}});
    EXPECT_FALSE(run->launched);
    // Both levels are optional: the launch error itself and the downloader error inside it.
    ASSERT_TRUE(run->launchError && run->launchError->error);
    EXPECT_EQ(*run->launchError->error, DownloaderError(K::bundledRuntimeMissingOrDamaged));
    EXPECT_EQ(requestFiles(), before);
}

TEST_F(DriverRunner, LaunchFailureRemovesTheRequestFile)
{
    // Something is at the interpreter's place, but it cannot be started.
    const QString root = makeTempFolder(u"bad-runtime"_s);
    const QString bin = root + u"/runtime-"_s + DownloaderService::architectureName() + u"/python/bin"_s;
    QDir().mkpath(bin);
    QDir().mkpath(root + u"/driver"_s);
    // Opening for writing creates an empty file without execute permission, so the interpreter
    // exists but can't be started. The temporary QFile closes at the end of the statement.
    QFile(bin + u"/python3"_s).open(QIODevice::WriteOnly);
    QFile(root + u"/driver/zodizeveza_driver.py"_s).open(QIODevice::WriteOnly);
    DownloaderService::setRuntimeRootOverride(root);
    auto run = startRun(u"download"_s, QJsonObject{{"action"_L1, u"download"_s}});
    EXPECT_FALSE(run->launched);
    ASSERT_TRUE(run->launchError && run->launchError->error);
    EXPECT_EQ(*run->launchError->error, DownloaderError(K::bundledRuntimeMissingOrDamaged));
    EXPECT_TRUE(requestFiles().isEmpty());
}

TEST_F(DriverRunner, EngineCheckTakesTheFirstAnswer)
{
    // `lines` are printed one by one before the script leaves with `exit`; an empty `expected`
    // means that the check gives no engine info.
    struct Case {
        QJsonArray lines;
        int exit;
        std::optional<DownloaderEngineManager::EngineInfo> expected;
    };
    // The source must be exactly "managed": "Managed" and "managed " both count as bundled. A
    // missing version or package path reads "unknown", while a missing detail stays empty. The
    // third and fourth cases show that the first message decides, even when a better one follows,
    // and the last two that silence gives no answer whatever the exit status.
    const Case cases[] = {
        {{R"({"type":"engine_status","yt_dlp_version":"1.0","source":"managed","source_detail":"d","package_path":"/p"})"},
         0,
         DownloaderEngineManager::EngineInfo{u"1.0"_s, true, u"d"_s, u"/p"_s}},
        {{R"({"type":"engine_status","source":"Managed"})"},
         0,
         DownloaderEngineManager::EngineInfo{u"unknown"_s, false, {}, u"unknown"_s}},
        {{R"({"type":"engine_status","source":"managed "})", R"({"type":"engine_status","source":"managed"})"},
         0,
         DownloaderEngineManager::EngineInfo{u"unknown"_s, false, {}, u"unknown"_s}},
        {{R"({"type":"error","code":"engine","message":"see https://x.test/very/long?q=1"})",
          R"({"type":"engine_status"})"},
         1,
         std::nullopt},
        {{}, 0, std::nullopt},
        {{}, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        // The stand-in reads its script from the request; the engine check sends only the action, so the
        // script travels in a runtime of its own.
        const QString root = makeRuntimeWithDriver(u"fake_driver.py"_s);
        // The driver here is a link to the script in the source tree. Without removing the link
        // first, the write below would go through it and overwrite fake_driver.py.
        QFile::remove(root + u"/driver/zodizeveza_driver.py"_s);
        QFile script(root + u"/driver/zodizeveza_driver.py"_s);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        QByteArray body = "import sys\n";
        // Wrapping the message in an array lets Qt do the quoting; cutting the first and last
        // character then turns ["x"] into "x", which Python reads as a string literal.
        for (const auto& line : c.lines)
            body += "print(" + QJsonDocument(QJsonArray{line}).toJson(QJsonDocument::Compact).mid(1).chopped(1)
                + ", flush=True)\n";
        body += "sys.exit(" + QByteArray::number(c.exit) + ")\n";
        script.write(body);
        // Closing flushes the buffered text, which has to be on disk before the interpreter reads
        // the script.
        script.close();
        DownloaderService::setRuntimeRootOverride(root);
        const auto info = QCoro::waitFor(DownloaderEngineManager::currentEngineInfo());
        EXPECT_EQ(info, c.expected) << body.toStdString();
    }
    const QStringList log = DownloaderEngineManager::activityLog();
    // The log holds the lines of all cases, so the wanted one is searched for instead of being
    // expected at the end.
    const auto errorLine = std::find_if(log.begin(), log.end(), [](const QString& line) {
        return line.contains(u"check_engine: driver returned error engineNeedsUpdate — "_s);
    });
    ASSERT_NE(errorLine, log.end());
    // Only the host of the link may reach the log; its path and query are replaced.
    EXPECT_TRUE(errorLine->endsWith(u"see https://x.test/[redacted]"_s)) << errorLine->toStdString();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& line) {
        return line.contains(u"check_engine: source=bundled version=unknown"_s);
    }));
}

TEST_F(DriverRunner, EngineCheckWithoutRuntimeLogsTheLaunchFailure)
{
    DownloaderService::setRuntimeRootOverride(makeTempFolder(u"no-runtime"_s));
    EXPECT_EQ(QCoro::waitFor(DownloaderEngineManager::currentEngineInfo()), std::nullopt);
    const QStringList log = DownloaderEngineManager::activityLog();
    // The launch failure is logged first and the summary last. The size is asserted because the
    // index size() - 2 would be out of range in a shorter log.
    ASSERT_GE(log.size(), 2);
    EXPECT_TRUE(
        log[log.size() - 2].contains(u"check_engine: failed to launch driver — bundledRuntimeMissingOrDamaged"_s));
    EXPECT_TRUE(log.last().endsWith(u"check_engine: no result (driver produced neither status nor error)"_s));
}
