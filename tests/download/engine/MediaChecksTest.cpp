#include "download/engine/DownloaderService.h"
#include "download/engine/MediaProcessingService.h"

#include "TestSupport.h"
#include "platform/JobService.h"
#include "platform/WaitForResult.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

using M = MediaProcessingService;

namespace {

// The failed check's reason, none when the file passes.
std::optional<QString> reasonOf(const Expected<Ok, MediaCheckError>& checked)
{
    return checked ? std::nullopt : std::optional(checked.error().description());
}

// The inputs of `tolvane-dev fixtures media`, made once for the suite.
QString fixtureFolder()
{
    static const QString folder = [] {
        const QString dir = test::makeTempFolder(u"media-fixtures"_s);
        QByteArray output;
        const int rc = test::runCommand(test::binaryPath(u"tools/tolvane-dev"_s),
                                        {u"fixtures"_s, u"media"_s, dir, u"--quiet"_s}, &output, 300000);
        return rc == 0 ? dir : QString();
    }();
    return folder;
}

// A folder of stand-in tools: each name maps to a shell script body.
QString standInTools(const std::map<QString, QString>& scripts)
{
    const QString dir = test::makeTempFolder(u"tools"_s);
    for (const auto& [name, body] : scripts) {
        QFile file(QDir(dir).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return dir;
}

MediaCheckOptions systemTools()
{
    MediaCheckOptions options;
    options.toolsDirectory = u"/usr/bin"_s;
    return options;
}

QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(test::makeTempFolder(u"media"_s)).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

TEST(MediaChecks, EveryFixtureGivesItsReason)
{
    JobService jobs;
    if (!test::haveProgram(u"ffmpeg"_s) || !test::haveProgram(u"ffprobe"_s))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    const QString folder = fixtureFolder();
    ASSERT_FALSE(folder.isEmpty()) << "tolvane-dev fixtures media failed";
    QFile manifest(QDir(folder).filePath(u"cases.json"_s));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    const QJsonArray cases = QJsonDocument::fromJson(manifest.readAll()).array();
    ASSERT_GE(cases.size(), 20);
    for (const QJsonValue& value : cases) {
        const QJsonObject c = value.toObject();
        const QString file = QDir(folder).filePath(c.value(u"file"_s).toString());
        const DownloadMode mode = *fromRaw<DownloadMode>(c.value(u"mode"_s).toString());
        const auto expected = c.value(u"reason"_s).isString() ? std::optional(c.value(u"reason"_s).toString())
                                                              : std::nullopt;
        const auto reason = reasonOf(waitForResult(M::validateOutput(jobs, file, mode, systemTools())));
        EXPECT_EQ(reason, expected) << c.value(u"file"_s).toString().toStdString() << " as "
                                    << c.value(u"mode"_s).toString().toStdString();
    }
}

TEST(MediaChecks, DecodeWindowsFollowTheDuration)
{
    using W = M::TimeRange;
    EXPECT_EQ(M::decodeWindows(0.5), (QList<W>{{0, 0.5}}));
    EXPECT_EQ(M::decodeWindows(1.5), (QList<W>{{0, 1}}));
    EXPECT_EQ(M::decodeWindows(2.0), (QList<W>{{0, 1}}));
    EXPECT_EQ(M::decodeWindows(2.5), (QList<W>{{0, 1}, {0.625, 1}}));
    EXPECT_EQ(M::decodeWindows(8), (QList<W>{{0, 1}, {2, 1}}));
    EXPECT_EQ(M::decodeWindows(40), (QList<W>{{0, 1}, {10, 1}}));
    EXPECT_EQ(M::decodeWindows(600), (QList<W>{{0, 1}, {10, 1}}));
}

TEST(MediaChecks, DecodesTheChosenWindowOnly)
{
    JobService jobs;
    if (!test::haveProgram(u"ffmpeg"_s))
        GTEST_SKIP() << "ffmpeg is needed";
    const QString folder = fixtureFolder();
    ASSERT_FALSE(folder.isEmpty());
    const QString clip = QDir(folder).filePath(u"h264-aac-8s.mp4"_s);
    EXPECT_TRUE(M::decodesTimeRange(clip, {2, 1}));
    EXPECT_TRUE(M::decodesTimeRange(clip, {7.5, 1}));
    EXPECT_FALSE(M::decodesTimeRange(clip, {30, 1})) << "no frame lies past the end";
    EXPECT_TRUE(M::decodesTimeRange(QDir(folder).filePath(u"single-frame.mp4"_s), {0, 1})) << "one frame passes";
    EXPECT_FALSE(M::decodesTimeRange(QDir(folder).filePath(u"same-timestamps.mkv"_s), {0, 1}))
        << "frames whose time stamps never advance";
    EXPECT_TRUE(M::decodesTimeRange(QDir(folder).filePath(u"vp9-opus.mkv"_s), {0, 1}));
    EXPECT_FALSE(M::decodesTimeRange(QDir(folder).filePath(u"audio.mp3"_s), {0, 1})) << "no video stream";
    EXPECT_FALSE(M::decodesTimeRange(QDir(folder).filePath(u"text.mp4"_s), {0, 1}));

    // A decode that runs out of time fails instead of holding the check.
    MediaCheckOptions expired;
    expired.decodeTimeoutSeconds = 0;
    EXPECT_FALSE(QCoro::waitFor(M::decodesContinuously(jobs, clip, 8, expired)));
    auto cancelled = std::make_shared<MediaCheckCancellation>();
    cancelled->cancel();
    MediaCheckOptions withCancel;
    withCancel.cancellation = cancelled;
    EXPECT_FALSE(QCoro::waitFor(M::decodesContinuously(jobs, clip, 8, withCancel)));
    EXPECT_TRUE(QCoro::waitFor(M::decodesContinuously(jobs, clip, 8)));

    // The check is a job of the service it is handed: once the application quits, a check still asked for is
    // handed nothing and fails like a cancelled one.
    jobs.shutDown();
    EXPECT_FALSE(QCoro::waitFor(M::decodesContinuously(jobs, clip, 8)));
}

TEST(MediaChecks, ReadsFfprobeOutput)
{
    const auto parse = [](const char* json) { return M::parseProbeOutput(QByteArray(json)); };
    auto full = parse(R"({"format":{"duration":"12.500000","format_name":"mov,mp4,m4a,3gp,3g2,mj2"},
        "streams":[{"codec_type":"video","codec_name":"mjpeg","disposition":{"attached_pic":1}},
                   {"codec_type":"audio","codec_name":"aac"},
                   {"codec_type":"video","codec_name":"H264","disposition":{"attached_pic":0}},
                   {"codec_type":"audio","codec_name":"opus"}]})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->durationSeconds, 12.5);
    EXPECT_EQ(full->formatName, u"mov,mp4,m4a,3gp,3g2,mj2"_s);
    EXPECT_TRUE(full->hasVideoStream);
    EXPECT_EQ(full->videoCodec, u"H264"_s) << "the first stream that is no attached picture";
    EXPECT_EQ(full->audioCodec, u"aac"_s) << "the first audio stream";
    EXPECT_FALSE(full->fileSizeBytes);

    const struct {
        const char* json;
        std::optional<double> duration;
    } durations[] = {
        {R"({"format":{"duration":"N/A"}})", std::nullopt},   {R"({"format":{"duration":" 12"}})", std::nullopt},
        {R"({"format":{"duration":"12abc"}})", std::nullopt}, {R"({"format":{"duration":12}})", std::nullopt},
        {R"({"format":{"duration":"inf"}})", std::nullopt},   {R"({"format":{}})", std::nullopt},
        {R"({"format":{"duration":"0.000000"}})", 0.0},       {R"({"format":{"duration":"1e1"}})", 10.0},
    };
    for (const auto& d : durations)
        EXPECT_EQ(parse(d.json)->durationSeconds, d.duration) << d.json;

    EXPECT_FALSE(parse(R"({"streams":[]})")) << "no format object";
    EXPECT_FALSE(parse(R"({"format":[]})"));
    EXPECT_FALSE(parse(R"([{"format":{}}])"));
    EXPECT_FALSE(parse("not json"));
    // A stream list that is not a list of objects counts as no streams.
    const auto mixed = parse(R"({"format":{},"streams":[{"codec_type":"video"},5]})");
    ASSERT_TRUE(mixed);
    EXPECT_FALSE(mixed->hasVideoStream);

    const struct {
        const char* stream;
        bool main;
    } streams[] = {
        {R"({"codec_type":"video"})", true},
        {R"({"codec_type":"video","disposition":5})", true},
        {R"({"codec_type":"video","disposition":{"attached_pic":"1"}})", true},
        {R"({"codec_type":"video","disposition":{"attached_pic":0.5}})", true},
        {R"({"codec_type":"video","disposition":{"attached_pic":0}})", true},
        {R"({"codec_type":"video","disposition":{"attached_pic":1}})", false},
        {R"({"codec_type":"video","disposition":{"attached_pic":2}})", false},
        {R"({"codec_type":"audio"})", false},
        {R"({"codec_type":"Video"})", false},
    };
    for (const auto& s : streams)
        EXPECT_EQ(M::isMainVideoStream(QJsonDocument::fromJson(s.stream).object()), s.main) << s.stream;
}

TEST(MediaChecks, ToolsCheckNeedsBothProgramsToAnswer)
{
    auto available = [](const QString& folder, double timeout = 20) {
        MediaCheckOptions options;
        options.toolsDirectory = folder;
        options.versionTimeoutSeconds = timeout;
        return QCoro::waitFor(M::toolsAvailable(options));
    };
    if (test::haveProgram(u"ffmpeg"_s) && test::haveProgram(u"ffprobe"_s)) {
        EXPECT_TRUE(available(u"/usr/bin"_s));
    }
    EXPECT_TRUE(available(standInTools({{u"ffmpeg"_s, u"exit 0"_s}, {u"ffprobe"_s, u"exit 0"_s}})));
    EXPECT_FALSE(available(standInTools({{u"ffmpeg"_s, u"exit 0"_s}})));
    EXPECT_FALSE(available(standInTools({{u"ffmpeg"_s, u"exit 0"_s}, {u"ffprobe"_s, u"exit 1"_s}})));
    EXPECT_FALSE(available(test::makeTempFolder(u"no-tools"_s)));
    // A folder named like the program is not a program.
    const QString withFolder = standInTools({{u"ffmpeg"_s, u"exit 0"_s}});
    QDir(withFolder).mkdir(u"ffprobe"_s);
    EXPECT_FALSE(available(withFolder));
    // A hung "-version" is a failed check, not one that never ends.
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(available(standInTools({{u"ffmpeg"_s, u"exit 0"_s}, {u"ffprobe"_s, u"exec sleep 60"_s}}), 0.3));
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST(MediaChecks, ProbeFailuresAndEmptyFiles)
{
    JobService jobs;
    const QString file = writeFile(u"clip.mp4"_s, "some bytes");
    auto check = [&](const QString& path, const MediaCheckOptions& options) {
        return reasonOf(waitForResult(M::validateOutput(jobs, path, DownloadMode::video, options)));
    };

    // ffprobe missing from the tools folder.
    MediaCheckOptions missing;
    missing.toolsDirectory = test::makeTempFolder(u"empty-tools"_s);
    EXPECT_EQ(check(file, missing), M::reasonProbeFailed());

    // ffprobe is not started for an empty file.
    const QString marker = QDir(test::makeTempFolder(u"marker"_s)).filePath(u"ran"_s);
    MediaCheckOptions recording;
    recording.toolsDirectory = standInTools({{u"ffprobe"_s, u"touch '"_s + marker + u"'; exit 1"_s}});
    EXPECT_EQ(check(writeFile(u"empty.mp4"_s, {}), recording), M::reasonEmpty());
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_EQ(check(file, recording), M::reasonProbeFailed());
    EXPECT_TRUE(QFile::exists(marker));

    // Output that is not ffprobe's JSON, and a duration of "N/A".
    MediaCheckOptions garbage;
    garbage.toolsDirectory = standInTools({{u"ffprobe"_s, u"echo not json"_s}});
    EXPECT_EQ(check(file, garbage), M::reasonProbeFailed());
    MediaCheckOptions unknownDuration;
    unknownDuration.toolsDirectory = standInTools(
        {{u"ffprobe"_s, uR"(echo '{"format":{"duration":"N/A"},"streams":[{"codec_type":"video"}]}')"_s}});
    EXPECT_EQ(check(file, unknownDuration), M::reasonNoDuration());

    // A hung ffprobe ends as a failed probe at its time-out, and a cancelled one at once.
    MediaCheckOptions hung;
    hung.toolsDirectory = standInTools({{u"ffprobe"_s, u"exec sleep 60"_s}});
    hung.probeTimeoutSeconds = 0.3;
    EXPECT_EQ(check(file, hung), M::reasonProbeFailed());
    hung.probeTimeoutSeconds = 60;
    hung.cancellation = std::make_shared<MediaCheckCancellation>();
    QTimer::singleShot(200, [cancellation = hung.cancellation] { cancellation->cancel(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(check(file, hung), M::reasonProbeFailed());
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST(MediaChecks, ToolsFolderIsTheRuntimeBin)
{
    const QString root = test::makeTempFolder(u"runtime"_s);
    DownloaderService::setRuntimeRootOverride(root);
    EXPECT_EQ(M::toolsDirectory(), QDir(*DownloaderService::architectureRuntimeURL()).filePath(u"bin"_s));
    DownloaderService::setRuntimeRootOverride(std::nullopt);
}
