// Probes of the download engine: the engine check, a fetch, a download (with cancelling) and link redaction.
#include "dev/DevRegistry.h"

#include "download/engine/DownloadETAEstimator.h"
#include "download/engine/DownloaderEngineManager.h"
#include "download/engine/DownloaderService.h"
#include "download/engine/DriverProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// Tries the kinds of event in turn; as<T>() gives null unless the event holds that kind. The time
// left comes in as `eta` because runAndPrint works it out. An event of a kind not listed here
// gives an empty string, which is printed as a blank line.
QString describe(const DriverEvent& event, std::optional<int> eta)
{
    // Tests whether a value is present, not whether it is zero: 0 bytes prints as "0", a missing
    // count as "-".
    auto orNone = [](const auto& value) { return value ? QString::number(*value) : u"-"_s; };
    if (const auto* info = event.as<DriverEvent::Info>()) {
        // A single arg call with five strings fills the markers in one pass, so a title that
        // itself holds "%3" is printed as it stands; chained calls would replace it.
        return u"info id=%1 title=\"%2\" playlist=%3 count=%4 page=%5"_s.arg(
            info->info.id, info->info.title, info->info.isPlaylist ? u"yes"_s : u"no"_s,
            orNone(info->info.playlistCount), DownloaderEngineManager::redactURLs(info->info.webpageURL));
    }
    if (const auto* progress = event.as<DriverEvent::Progress>()) {
        const auto& s = progress->snapshot;
        return u"progress %1/%2 bytes speed=%3 eta=%4"_s.arg(orNone(s.downloadedBytes), orNone(s.totalBytes),
                                                             orNone(s.speedBytesPerSecond), orNone(eta));
    }
    if (const auto* step = event.as<DriverEvent::PostProcessing>())
        return u"postprocessing %1"_s.arg(step->name);
    if (const auto* done = event.as<DriverEvent::Done>())
        return u"done file=%1"_s.arg(done->filePath.value_or(u"-"_s));
    if (const auto* error = event.as<DriverEvent::Error>()) {
        // The raw text is redacted before the cut to 300 characters, so the redaction sees whole
        // links and not one split at the edge.
        return u"error %1 (%2): %3 — %4"_s.arg(error->error.category(), error->error.description(),
                                               error->error.userMessage(),
                                               DownloaderEngineManager::redactURLs(error->raw).left(300));
    }
    if (const auto* status = event.as<DriverEvent::EngineStatus>())
        return u"engine_status version=%1 source=%2"_s.arg(status->version, status->source);
    return {};
}

// Runs one request, prints its events, and returns 0 when it ended with a result, 1 after an error.
int runAndPrint(const QString& action, const QJsonObject& request, const DevArgs& args)
{
    DownloadETAEstimator estimator;
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    bool failed = false;
    auto launched = DownloaderService::run(
        action, request,
        [&](const DriverEvent& event) {
            std::optional<int> eta;
            // One estimator and one clock serve the whole run, so the estimator gets the progress
            // samples in order on one time scale. The clock is read in seconds with fractions:
            // 1,500,000,000 ns becomes 1.5.
            if (const auto* progress = event.as<DriverEvent::Progress>())
                eta = estimator.update(progress->snapshot.downloadedBytes, progress->snapshot.totalBytes,
                                       static_cast<double>(clock.nsecsElapsed()) / 1e9);
            // One Error event makes the probe return 1, whatever follows it. The exit status given
            // to the finish handler is printed but does not affect the result.
            if (event.as<DriverEvent::Error>())
                failed = true;
            out() << describe(event, eta) << Qt::endl;
        },
        [&](int status) {
            out() << "finished exit=" << status << Qt::endl;
            finished = true;
        });
    if (!launched) {
        out() << "could not start the driver: " << launched.error().description() << Qt::endl;
        return 2;
    }
    // Seconds become milliseconds, so 2 waits 2000 ms. The timer's lambda holds its own copy of
    // the handle.
    if (const auto after = args.number(u"cancel-after"_s)) {
        auto handle = *launched;
        QTimer::singleShot(static_cast<int>(*after * 1000), [handle] {
            out() << "terminating the driver" << Qt::endl;
            handle->terminate();
        });
    }
    // Waits 300 s (300,000 ms) unless --timeout says otherwise. The flag set by the finish
    // handler, not the result of the wait, tells a finished run from one that ran out of time.
    waitUntil([&] { return finished; }, static_cast<int>(args.number(u"timeout"_s).value_or(300) * 1000));
    if (!finished) {
        (*launched)->terminate();
        out() << "timed out" << Qt::endl;
        return 3;
    }
    return failed ? 1 : 0;
}

// The browser wins when both switches are given. With neither, both fields keep their defaults.
downloads::CookieArguments cookiesFrom(const DevArgs& args)
{
    downloads::CookieArguments cookies;
    if (args.has(u"cookies-from-browser"_s))
        cookies.browser = args.value(u"cookies-from-browser"_s);
    else if (args.has(u"cookies-file"_s))
        cookies.file = args.value(u"cookies-file"_s);
    return cookies;
}

} // namespace

TOLVANE_DEV_PROBE("check-engine", "check-engine: which downloader engine the driver loads", [](const DevArgs&) {
    // waitFor runs an event loop until the coroutine ends, so this plain function can use its
    // result directly.
    const auto info = QCoro::waitFor(DownloaderEngineManager::currentEngineInfo());
    if (!info) {
        out() << "no engine: the driver gave no status" << Qt::endl;
        for (const QString& line : DownloaderEngineManager::activityLog())
            out() << "  " << line << Qt::endl;
        return 1;
    }
    out() << "version " << info->version << (info->isManaged ? " (managed)" : " (not managed)") << Qt::endl
          << "detail  " << info->sourceDetail << Qt::endl
          << "package " << info->packagePath << Qt::endl
          << "runtime " << DownloaderService::architectureRuntimeURL().value_or(u"-"_s) << Qt::endl;
    return 0;
});

TOLVANE_DEV_PROBE("fetch", "fetch --url URL [--cookies-file F]: the driver's info about a link",
                  [](const DevArgs& args) {
                      // The switches read by the helpers work here too: --cookies-from-browser in
                      // cookiesFrom, --timeout and --cancel-after in runAndPrint.
                      return runAndPrint(
                          u"fetch_info"_s,
                          driver::fetchInfoRequest(args.value(u"url"_s), QDir::tempPath(), cookiesFrom(args)), args);
                  });

TOLVANE_DEV_PROBE(
    "download",
    "download --url URL --out DIR [--mode video|audio] [--audio-format mp3|m4a] [--quality best|720p|1080p|4k] "
    "[--format mp4|original|mkv] [--playlist] [--cancel-after SECONDS]",
    [](const DevArgs& args) {
        driver::DownloadOptions options;
        options.sourceURL = args.value(u"url"_s);
        // A relative folder is resolved against the current one, which is also the default.
        options.outputDir = QDir(args.value(u"out"_s, QDir::currentPath())).absolutePath();
        // The default inside value() covers a missing switch, value_or a text that fromRaw cannot
        // read. A misspelt mode therefore downloads video without a message; the three formats and
        // qualities below behave alike.
        options.mode = fromRaw<DownloadMode>(args.value(u"mode"_s, u"video"_s)).value_or(DownloadMode::video);
        options.allowPlaylist = args.has(u"playlist"_s);
        options.audioFormat = fromRaw<AudioOutputFormat>(args.value(u"audio-format"_s, u"mp3"_s))
                                  .value_or(AudioOutputFormat::mp3);
        options.videoQuality = fromRaw<VideoQuality>(args.value(u"quality"_s, u"best"_s)).value_or(VideoQuality::best);
        options.videoFormat = fromRaw<VideoOutputFormat>(args.value(u"format"_s, u"mp4"_s))
                                  .value_or(VideoOutputFormat::mp4);
        QDir().mkpath(options.outputDir);
        return runAndPrint(u"download"_s, driver::downloadRequest(options, cookiesFrom(args)), args);
    });

TOLVANE_DEV_PROBE("redact", "redact TEXT…: the text as downloader logs show it", [](const DevArgs& args) {
    // Words that the shell has split are joined by single spaces again, so the text needs no
    // quotes.
    out() << DownloaderEngineManager::redactURLs(args.positional().join(u' ')) << Qt::endl;
    return 0;
});
