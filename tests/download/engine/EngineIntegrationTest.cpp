// The real driver over Debian's yt-dlp, python3 and ffmpeg, against a loopback media server.
#include "DriverTestSupport.h"
#include "TestSupport.h"

#include "download/engine/DownloadFolders.h"
#include "download/engine/DownloaderEngineManager.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;
using K = DownloaderError::Kind;

namespace {

// Adds a runtime check and the removal of the engine override to the shared suite. A test must not
// start when the base setup has skipped or failed.
class RealEngine : public RealEngineSuite {
protected:
    void SetUp() override
    {
        RealEngineSuite::SetUp();
        // A skip or a fatal failure returns only from the base function, not from this one.
        // Without the check, a machine without the engine would report a failure instead of a
        // skip.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(DownloaderService::isRuntimeHealthy()) << "no runtime folder in the build tree";
    }
    // Runs after a failed assertion too, so a fake engine installed by one test can't answer in
    // the next.
    void TearDown() override { removeEngineOverride(); }

    // The path has to begin with a slash: port 8123 and /clip.mp4 give a link ending in
    // :8123/clip.mp4.
    static QString url(const QString& path) { return u"http://127.0.0.1:%1%2"_s.arg(mediaPort()).arg(path); }
};

// Searches from the end and returns null when no event has that type. The pointer leads into
// run.events, so it must not be kept while the run can still add events.
template <typename T>
const T* lastOf(const RunOutcome& run)
{
    for (auto it = run.events.rbegin(); it != run.events.rend(); ++it)
        if (const T* value = it->as<T>())
            return value;
    return nullptr;
}

} // namespace

TEST_F(RealEngine, AudioDownloadBecomesAThreeSecondMp3)
{
    driver::DownloadOptions options;
    options.sourceURL = url(u"/clip.mp4"_s);
    options.outputDir = makeTempFolder(u"out"_s);
    options.mode = DownloadMode::audio;
    // The download and the conversion to MP3 both have to fit in the time, hence 90 seconds
    // instead of the default 30.
    auto run = runToEnd(u"download"_s, driver::downloadRequest(options, {}), 90000);
    ASSERT_TRUE(run->finished());
    EXPECT_TRUE(lastOf<DriverEvent::Progress>(*run));
    EXPECT_TRUE(lastOf<DriverEvent::PostProcessing>(*run));
    const auto* done = lastOf<DriverEvent::Done>(*run);
    // When there is no finished file, the raw text of the last error is printed. There may be no
    // error event either, so that pointer is checked before use.
    ASSERT_TRUE(done && done->filePath) << (lastOf<DriverEvent::Error>(*run)
                                                ? lastOf<DriverEvent::Error>(*run)->raw.toStdString()
                                                : "");
    EXPECT_TRUE(done->filePath->startsWith(options.outputDir));
    QByteArray output;
    // The options make ffprobe print bare key=value lines without section marks, which the checks
    // below search as text.
    ASSERT_EQ(runCommand(u"ffprobe"_s,
                         {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=format_name,duration"_s, u"-of"_s,
                          u"default=nw=1"_s, *done->filePath},
                         &output),
              0);
    EXPECT_TRUE(output.contains("format_name=mp3")) << output.toStdString();
    // "duration=" has nine characters, so the number starts nine after its position. Everything up
    // to the end of the output is converted, which works because duration is the last line:
    // "duration=3.03" gives 3.03.
    const double seconds = output.mid(output.indexOf("duration=") + 9).trimmed().toDouble();
    // Encoding to MP3 can add a little padding, so anything from 2.7 to 3.3 seconds passes.
    EXPECT_NEAR(seconds, 3.0, 0.3);
}

TEST_F(RealEngine, QualityLimitKeepsDirectLinksAndRemuxes)
{
    // A direct link has no known height: a 720p limit must still let it through.
    driver::DownloadOptions options;
    options.sourceURL = url(u"/clip.mp4"_s);
    options.outputDir = makeTempFolder(u"video"_s);
    options.videoQuality = VideoQuality::q720;
    options.videoFormat = VideoOutputFormat::mkv;
    auto run = runToEnd(u"download"_s, driver::downloadRequest(options, {}), 90000);
    const auto* done = lastOf<DriverEvent::Done>(*run);
    ASSERT_TRUE(done && done->filePath);
    EXPECT_TRUE(done->filePath->endsWith(u".mkv"_s));
    QByteArray output;
    // ffprobe looks at the content, so an MP4 that was merely renamed to .mkv would not pass.
    ASSERT_EQ(runCommand(u"ffprobe"_s,
                         {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=format_name"_s, u"-of"_s, u"default=nw=1"_s,
                          *done->filePath},
                         &output),
              0);
    EXPECT_TRUE(output.contains("matroska")) << output.toStdString();
}

TEST_F(RealEngine, PageWithTwoVideosIsAPlaylist)
{
    auto run = runToEnd(u"fetch_info"_s, driver::fetchInfoRequest(url(u"/playlist.html"_s), QDir::tempPath(), {}),
                        60000);
    const auto* info = lastOf<DriverEvent::Info>(*run);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->info.isPlaylist);
    EXPECT_EQ(info->info.playlistCount, 2);
    EXPECT_EQ(info->info.title, u"Two clips"_s);
}

TEST_F(RealEngine, FailuresEndAsTheirKinds)
{
    // The first three links reach the media server and get its refusal; the last one points to a
    // port where normally nothing listens, so the connection itself fails.
    const struct {
        QString url;
        K kind;
    } cases[] = {
        {url(u"/missing"_s), K::unavailable},
        {url(u"/forbidden"_s), K::privateOrLoginRequired},
        {url(u"/busy"_s), K::rateLimited},
        {u"http://127.0.0.1:1/clip.mp4"_s, K::network},
    };
    for (const auto& c : cases) {
        auto run = runToEnd(u"fetch_info"_s, driver::fetchInfoRequest(c.url, QDir::tempPath(), {}), 60000);
        // Asserted before the event is read, because indexing an empty vector is undefined. It
        // also shows that a failure is reported once, not again when the process ends.
        ASSERT_EQ(run->events.size(), 1u) << c.url.toStdString();
        const auto* error = run->events[0].as<DriverEvent::Error>();
        ASSERT_TRUE(error) << c.url.toStdString();
        // Only the kind is compared; the raw text comes from the engine and is printed to help
        // when the kind is wrong.
        EXPECT_EQ(error->error.kind(), c.kind) << c.url.toStdString() << " " << error->raw.toStdString();
    }
}

TEST_F(RealEngine, TerminateDuringASlowDownloadEndsAsCancelled)
{
    driver::DownloadOptions options;
    options.sourceURL = url(u"/slow.mp4"_s);
    options.outputDir = makeTempFolder(u"slow"_s);
    // Started without waiting for the end, since the test has to act while the driver is still
    // running.
    auto run = startRun(u"download"_s, driver::downloadRequest(options, {}));
    ASSERT_TRUE(run->launched);
    // A progress event proves that the driver has read its request and that the download is under
    // way, which the two checks below depend on.
    ASSERT_TRUE(waitFor([&] { return lastOf<DriverEvent::Progress>(*run) != nullptr; }, 60000));
    // The request, with the whole link in it, went as soon as the driver had read it.
    EXPECT_TRUE(run->handle->isRunning());
    EXPECT_EQ(QDir(*downloads::requestsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    run->handle->terminate();
    ASSERT_TRUE(waitFor([&] { return run->finished(); }, 20000));
    const auto* error = lastOf<DriverEvent::Error>(*run);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error, DownloaderError(K::cancelled));
    // A cancelled run must not also announce a finished file.
    EXPECT_FALSE(lastOf<DriverEvent::Done>(*run));
}

TEST_F(RealEngine, EngineCheckReportsDebiansEngineThenTheOverride)
{
    QByteArray version;
    // The expected version is asked from the same interpreter, so the test holds for whichever
    // yt-dlp is installed.
    ASSERT_EQ(
        runCommand(u"/usr/bin/python3"_s, {u"-c"_s, u"import yt_dlp.version as v; print(v.__version__)"_s}, &version),
        0);
    auto info = QCoro::waitFor(DownloaderEngineManager::currentEngineInfo());
    ASSERT_TRUE(info);
    // Python's print ends the version with a line feed, which has to go before the comparison.
    EXPECT_EQ(info->version, QString::fromUtf8(version.trimmed()));
    EXPECT_FALSE(info->isManaged);

    installFakeEngineOverride();
    // The second check must start the driver afresh: an answer remembered from the first one would
    // still name the installed engine.
    info = QCoro::waitFor(DownloaderEngineManager::currentEngineInfo());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, u"2099.01.01"_s);
    EXPECT_TRUE(info->isManaged);
    EXPECT_TRUE(info->packagePath.endsWith(u"EngineOverride/site-packages/yt_dlp"_s));
}

TEST_F(RealEngine, StandInEngineFailuresAreClassified)
{
    installFakeEngineOverride();
    const struct {
        const char* which;
        K kind;
    } cases[] = {
        {"drm", K::drmProtected},
        {"format", K::formatUnavailable},
        {"noformats", K::noFormatsFound},
        {"unsupported", K::unsupported},
        {"ffmpeg", K::ffmpegMissing},
        {"cookies", K::cookiesUnavailable},
        {"private", K::privateOrLoginRequired},
        {"engine", K::engineNeedsUpdate},
        {"other", K::unknown},
    };
    for (const auto& c : cases) {
        auto run = runToEnd(u"fetch_info"_s,
                            driver::fetchInfoRequest(u"fake://"_s + QLatin1String(c.which), QDir::tempPath(), {}));
        ASSERT_EQ(run->events.size(), 1u) << c.which;
        const auto* error = run->events[0].as<DriverEvent::Error>();
        ASSERT_TRUE(error) << c.which;
        EXPECT_EQ(error->error.kind(), c.kind) << c.which << ": " << error->raw.toStdString();
    }

    // An override that cannot be loaded makes the engine check fail as a damaged override.
    const QString init = *downloads::engineOverrideSitePackagesFolder() + u"/yt_dlp/__init__.py"_s;
    QFile file(init);
    // The override holds copies, so breaking this file leaves the fake engine in the source tree
    // as it was.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("raise ImportError('damaged')\n");
    file.close();
    auto run = runToEnd(u"check_engine"_s, driver::checkEngineRequest());
    ASSERT_EQ(run->events.size(), 1u);
    EXPECT_EQ(run->events[0].as<DriverEvent::Error>()->error, DownloaderError(K::downloaderOverrideDamaged));
    // The message of the Python exception has to reach the raw text, where it tells what is wrong
    // with the override.
    EXPECT_TRUE(run->events[0].as<DriverEvent::Error>()->raw.contains(u"damaged"_s));
}

TEST_F(RealEngine, CookiesFileIsUsedThroughAPrivateCopy)
{
    const QString path = makeTempFolder(u"cookies"_s) + u"/cookies.txt"_s;
    // The fields of a cookie line are separated by tabs. The same bytes are compared after the
    // run, so any rewriting of the file would show.
    const QByteArray cookies = "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tSECRETVALUE\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cookies);
    file.close();
    auto run = runToEnd(u"fetch_info"_s,
                        driver::fetchInfoRequest(url(u"/clip.mp4"_s), QDir::tempPath(), {std::nullopt, path}), 60000);
    ASSERT_EQ(run->events.size(), 1u);
    EXPECT_TRUE(run->events[0].as<DriverEvent::Info>());
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), cookies); // the engine rewrote its copy, not the user's file
    const auto diagnostics = DownloaderService::lastProcessDiagnostics();
    ASSERT_TRUE(diagnostics);
    // The excerpt can end up in a debug report that the user passes on, so a cookie value must not
    // appear in it.
    EXPECT_FALSE(diagnostics->stderrExcerpt.contains(u"SECRETVALUE"_s));

    // A cookies file that is gone stops the fetch with its own error; the run doesn't quietly go
    // on without cookies.
    run = runToEnd(u"fetch_info"_s,
                   driver::fetchInfoRequest(url(u"/clip.mp4"_s), QDir::tempPath(), {std::nullopt, path + u".gone"_s}),
                   60000);
    ASSERT_EQ(run->events.size(), 1u);
    ASSERT_TRUE(run->events[0].as<DriverEvent::Error>());
    EXPECT_EQ(run->events[0].as<DriverEvent::Error>()->error, DownloaderError(K::cookiesUnavailable));
}
