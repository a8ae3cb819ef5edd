// Probes and fixtures of the download engine's checks: media checks, the tools check, the host check and
// pasted links; `fixtures media` writes an input for every case the media checks tell apart.
#include "dev/DevRegistry.h"

#include "download/engine/HostCheck.h"
#include "download/engine/MediaProcessingService.h"
#include "download/engine/PastedLinks.h"
#include "platform/JobService.h"
#include "platform/ProcessSession.h"
#include "platform/WaitForResult.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <qcoro/qcorotask.h>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// Without --tools the folder stays unset, and media-tools then shows the service's own folder
// instead.
MediaCheckOptions toolOptions(const DevArgs& args)
{
    MediaCheckOptions options;
    if (args.has(u"tools"_s))
        options.toolsDirectory = args.value(u"tools"_s);
    return options;
}

// Runs ffmpeg quietly with the arguments and the output path last; false (with its error output) on failure.
bool ffmpeg(const QStringList& arguments, const QString& output)
{
    // -nostdin keeps ffmpeg from reading the terminal, -v error limits its output to errors, and
    // -y overwrites files of an earlier run instead of asking. The output path comes last because
    // ffmpeg applies options to the file that follows them.
    const auto result = ProcessSession::create(u"/usr/bin/ffmpeg"_s,
                                               QStringList{u"-nostdin"_s, u"-v"_s, u"error"_s, u"-y"_s} + arguments
                                                   + QStringList{output},
                                               std::nullopt, 300)
                            ->runAndWait();
    if (!result.succeeded())
        out() << "ffmpeg failed for " << QFileInfo(output).fileName() << ": " << result.standardError << Qt::endl;
    return result.succeeded();
}

// Arguments for one generated input. -t stands before -i, so it limits that input: testVideo(2)
// gives 2 seconds at 30 frames per second, 60 frames of 160x120.
QStringList testVideo(double seconds, const QString& size = u"160x120"_s)
{
    return {u"-f"_s, u"lavfi"_s, u"-t"_s, QString::number(seconds), u"-i"_s, u"testsrc2=size=%1:rate=30"_s.arg(size)};
}

// The tone is an input of its own, so testVideo(3) + testTone(3) gives ffmpeg two inputs, and its
// default stream selection takes the picture from one and the sound from the other.
QStringList testTone(double seconds)
{
    return {u"-f"_s, u"lavfi"_s, u"-t"_s, QString::number(seconds), u"-i"_s, u"sine=frequency=440"_s};
}

// The pixel format is fixed to 4:2:0, which H.264 decoders widely support, so it does not depend
// on what the test source delivers.
const QStringList kH264 = {u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s, u"-pix_fmt"_s, u"yuv420p"_s};
const QStringList kAac = {u"-c:a"_s, u"aac"_s};

// A short write counts as a failure, and an older file is cut to zero length first, so nothing of
// it remains behind shorter content.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Overwrites the coded frames (everything after the "mdat" box header) with zeros; the headers stay readable.
bool zeroFrames(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // The whole file is changed in memory and written back at the same length, so sizes and
    // offsets stored in its headers stay valid.
    QByteArray bytes = file.readAll();
    const auto at = bytes.indexOf("mdat");
    if (at < 0)
        return false;
    // Skips the four letters of the box type and clears everything up to the end of the file. The
    // headers must therefore lie in front of "mdat"; an index stored behind it would be wiped as
    // well.
    std::fill(bytes.begin() + at + 4, bytes.end(), '\0');
    // Reading left the position at the end of the file. Without the seek the changed bytes would
    // be appended after the old ones.
    return file.seek(0) && file.write(bytes) == bytes.size();
}

int mediaFixtures(const QString& folder, const DevArgs& args)
{
    const QDir dir(folder);
    QDir().mkpath(folder);
    auto path = [&](const QString& name) { return dir.filePath(name); };
    using M = MediaProcessingService;

    // Each step runs only while the ones before it succeeded, so the first failure skips the
    // remaining inputs and ends in exit code 1. Later steps can rely on files made earlier.
    bool ok = true;
    // Clips that pass, one per decode-window case: one window up to 2 s, a second one from d/4 or 10 s.
    for (const double seconds : {1.5, 2.0, 2.5, 8.0, 40.0})
        ok = ok
            && ffmpeg(testVideo(seconds) + testTone(seconds) + kH264 + kAac, path(u"h264-aac-%1s.mp4"_s.arg(seconds)));
    // A clip without sound serves two cases: it passes as video and fails as audio. It is also the
    // source that same-timestamps.mkv is copied from.
    ok = ok && ffmpeg(testVideo(3) + kH264, path(u"h264-only.mp4"_s));
    ok = ok
        && ffmpeg(testVideo(3) + testTone(3) + kH264 + QStringList{u"-c:a"_s, u"libopus"_s}, path(u"h264-opus.mp4"_s));
    // The container is named with -f instead of being left to the upper-case extension. Since the
    // file is a proper MP4 with AAC sound, the video codec is what the expected reason names. x265
    // has a log of its own, which -v does not quiet, hence its log-level parameter.
    ok = ok
        && ffmpeg(testVideo(3) + testTone(3)
                      + QStringList{u"-c:v"_s, u"libx265"_s, u"-preset"_s, u"ultrafast"_s, u"-x265-params"_s,
                                    u"log-level=error"_s, u"-tag:v"_s, u"hvc1"_s}
                      + kAac + QStringList{u"-f"_s, u"mp4"_s},
                  path(u"hevc-aac.MP4"_s));
    // -f overrides the extension, so the name says MP4 while the content is Matroska; the expected
    // reason comes from the content.
    ok = ok
        && ffmpeg(testVideo(3) + testTone(3) + kH264 + kAac + QStringList{u"-f"_s, u"matroska"_s},
                  path(u"matroska-named.mp4"_s));
    // Opus is expected to pass here in a .mkv file, while h264-opus.mp4 is refused for the same
    // sound codec. The realtime and cpu-used settings trade quality for encoding speed.
    ok = ok
        && ffmpeg(testVideo(3) + testTone(3)
                      + QStringList{u"-c:v"_s, u"libvpx-vp9"_s, u"-deadline"_s, u"realtime"_s, u"-cpu-used"_s, u"8"_s,
                                    u"-c:a"_s, u"libopus"_s},
                  path(u"vp9-opus.mkv"_s));
    // This picture is an input for the two cover files, so it has to exist before the loop below.
    ok = ok && ffmpeg(testVideo(1, u"64x64"_s) + QStringList{u"-frames:v"_s, u"1"_s}, path(u"cover.jpg"_s));
    // The tone is input 0 and the picture input 1, and both are mapped explicitly. Marking the
    // picture as attached_pic makes it cover art instead of a film track, so cover.m4a passes as
    // audio and cover-only.mp4 must be reported as having no video.
    for (const QString& name : {u"cover.m4a"_s, u"cover-only.mp4"_s})
        ok = ok
            && ffmpeg(testTone(3)
                          + QStringList{u"-i"_s, path(u"cover.jpg"_s), u"-map"_s, u"0"_s, u"-map"_s, u"1"_s, u"-c:v"_s,
                                        u"mjpeg"_s, u"-disposition:v:0"_s, u"attached_pic"_s}
                          + kAac,
                      path(name));
    ok = ok && ffmpeg(testTone(3) + QStringList{u"-c:a"_s, u"libmp3lame"_s}, path(u"audio.mp3"_s));
    // A bare H.264 stream has no container to hold a duration, which is the reason expected for
    // it.
    ok = ok && ffmpeg(testVideo(2) + kH264 + QStringList{u"-f"_s, u"h264"_s}, path(u"raw.h264"_s));
    ok = ok && ffmpeg(testVideo(1) + kH264 + QStringList{u"-frames:v"_s, u"1"_s}, path(u"single-frame.mp4"_s));
    // +faststart moves the index in front of the frames. zeroFrames clears everything behind the
    // "mdat" header, so without this option the index would be lost too and the file would no
    // longer reach the decoding check.
    ok = ok && ffmpeg(testVideo(4) + kH264 + QStringList{u"-movflags"_s, u"+faststart"_s}, path(u"zeroed-frames.mp4"_s))
        && zeroFrames(path(u"zeroed-frames.mp4"_s));
    // Every frame stamped 0: decodes, but the time stamps never advance.
    ok = ok
        && ffmpeg({u"-i"_s, path(u"h264-only.mp4"_s), u"-c"_s, u"copy"_s, u"-bsf:v"_s, u"setts=ts=0"_s},
                  path(u"same-timestamps.mkv"_s));
    ok = ok && writeBytes(path(u"empty.mp4"_s), {});
    ok = ok && writeBytes(path(u"text.mp4"_s), "not a video\n");
    // The case needs a path with no file behind it, so one left in the folder by other use is
    // removed.
    QFile::remove(path(u"missing.mp4"_s));
    // The manifest is written only after every input was made, so a failed run does not write a
    // new cases.json.
    if (!ok)
        return 1;

    // What each input must give: "mode" and the expected reason (null when it passes).
    struct Case {
        QString file;
        DownloadMode mode;
        std::optional<QString> reason;
    };
    // The names must match the files made above exactly. The clip names come from arg() on a
    // double, which prints 2.0 as "2" and 2.5 as "2.5", hence h264-aac-2s.mp4 and
    // h264-aac-2.5s.mp4. One file may appear twice with different modes, as audio.mp3 does: it
    // passes as audio and has no video.
    const QList<Case> cases = {
        {u"h264-aac-1.5s.mp4"_s, DownloadMode::video, {}},
        {u"h264-aac-2s.mp4"_s, DownloadMode::video, {}},
        {u"h264-aac-2.5s.mp4"_s, DownloadMode::video, {}},
        {u"h264-aac-8s.mp4"_s, DownloadMode::video, {}},
        {u"h264-aac-40s.mp4"_s, DownloadMode::video, {}},
        {u"h264-only.mp4"_s, DownloadMode::video, {}},
        {u"h264-only.mp4"_s, DownloadMode::audio, M::reasonNoAudio()},
        {u"single-frame.mp4"_s, DownloadMode::video, {}},
        {u"h264-opus.mp4"_s, DownloadMode::video, M::reasonUnplayableAudioCodec(u"opus"_s)},
        {u"hevc-aac.MP4"_s, DownloadMode::video, M::reasonUnplayableVideoCodec(u"hevc"_s)},
        {u"matroska-named.mp4"_s, DownloadMode::video, M::reasonNotMp4Container(u"matroska,webm"_s)},
        {u"vp9-opus.mkv"_s, DownloadMode::video, {}},
        {u"cover.m4a"_s, DownloadMode::audio, {}},
        {u"cover-only.mp4"_s, DownloadMode::video, M::reasonNoVideo()},
        {u"audio.mp3"_s, DownloadMode::audio, {}},
        {u"audio.mp3"_s, DownloadMode::video, M::reasonNoVideo()},
        {u"raw.h264"_s, DownloadMode::video, M::reasonNoDuration()},
        {u"zeroed-frames.mp4"_s, DownloadMode::video, M::reasonDecodeFailed()},
        {u"empty.mp4"_s, DownloadMode::video, M::reasonEmpty()},
        {u"text.mp4"_s, DownloadMode::video, M::reasonProbeFailed()},
        {u"missing.mp4"_s, DownloadMode::video, M::reasonMissing()},
    };
    QJsonArray manifest;
    for (const Case& c : cases) {
        // A default QJsonValue is null, so a passing case still has its "reason" key, with null as
        // the value.
        manifest.append(QJsonObject{{u"file"_s, c.file},
                                    {u"mode"_s, toRaw(c.mode)},
                                    {u"reason"_s, c.reason ? QJsonValue(*c.reason) : QJsonValue()}});
    }
    if (!writeBytes(path(u"cases.json"_s), QJsonDocument(manifest).toJson()))
        return 1;
    if (!args.has(u"quiet"_s))
        out() << "wrote " << cases.size() << " cases to " << dir.absolutePath() << " (cases.json lists them)"
              << Qt::endl;
    return 0;
}

} // namespace

TOLVANE_DEV_FIXTURES("media",
                     "media DIR: an input for every codec, container, stream and duration case of the media checks, "
                     "with cases.json (file, mode, expected reason)",
                     mediaFixtures);

TOLVANE_DEV_PROBE("media-check", "media-check FILE [--mode video|audio] [--tools DIR]: \"passes\" or the reason",
                  [](const DevArgs& args) {
                      if (args.positional().isEmpty()) {
                          out() << "usage: media-check FILE [--mode video|audio]" << Qt::endl;
                          return 2;
                      }
                      // A missing --mode means video. A word that matches no mode gives an empty
                      // result and exit code 2, before any check starts.
                      const auto mode = fromRaw<DownloadMode>(args.value(u"mode"_s, u"video"_s));
                      if (!mode) {
                          out() << "unknown mode " << args.value(u"mode"_s) << Qt::endl;
                          return 2;
                      }
                      const QString file = QFileInfo(args.positional().first()).absoluteFilePath();
                      // The service is handed to the check by reference, so it is declared first
                      // and lives until the wait below has returned.
                      JobService jobs;
                      const auto checked = waitForResult(
                          MediaProcessingService::validateOutput(jobs, file, *mode, toolOptions(args)));
                      out() << (checked ? u"passes"_s : checked.error().description()) << Qt::endl;
                      return checked ? 0 : 1;
                  });

TOLVANE_DEV_PROBE("media-tools", "media-tools [--tools DIR]: whether ffmpeg and ffprobe are there and answer",
                  [](const DevArgs& args) {
                      const auto options = toolOptions(args);
                      // A folder given with --tools wins; otherwise the service's own lookup is
                      // shown, or "(none)" when that finds nothing.
                      const auto folder = options.toolsDirectory ? options.toolsDirectory
                                                                 : MediaProcessingService::toolsDirectory();
                      out() << "tools folder: " << folder.value_or(u"(none)"_s) << Qt::endl;
                      // The check is a coroutine; waitFor keeps an event loop running until it has
                      // finished and returns its result.
                      const bool available = QCoro::waitFor(MediaProcessingService::toolsAvailable(options));
                      out() << "ffmpeg and ffprobe: " << (available ? "available" : "not available") << Qt::endl;
                      return available ? 0 : 1;
                  });

TOLVANE_DEV_PROBE("host", "host H…: whether each host is local or private (links to it are refused)",
                  [](const DevArgs& args) {
                      // Words after "--" are included, so a host that begins with a dash can be
                      // given too. The exit code is 0 whatever the answers are.
                      for (const QString& host : args.positional() + args.rest())
                          out() << host << ": "
                                << (downloads::isLocalOrPrivateHost(host) ? "local or private" : "public") << Qt::endl;
                      return 0;
                  });

TOLVANE_DEV_PROBE("links", "links TEXT: the http and https links of a pasted text, one a line",
                  [](const DevArgs& args) {
                      // The shell has split the pasted text into words, so they are joined with
                      // spaces again before the search. Words from behind "--" come last.
                      const QStringList found = downloads::extractLinks((args.positional() + args.rest()).join(u' '));
                      for (const QString& link : found)
                          out() << link << Qt::endl;
                      // The count follows the links on a line of its own, also when nothing was
                      // found: "0 links", "1 link", "2 links".
                      out() << found.size() << (found.size() == 1 ? " link" : " links") << Qt::endl;
                      return 0;
                  });
