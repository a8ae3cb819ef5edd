/*
 * Turns the driver's output lines into typed events and builds the JSON requests sent to it. A
 * line passes through parseLine, which reads its "type" and fills one alternative of the event
 * variant with small field readers that treat a missing or wrongly typed value as absent instead
 * of failing the line. The request builders go the other way, from options and cookie settings to
 * a JSON object. Nothing here keeps state between calls, so lines and requests can be handled
 * independently of each other.
 */
#include "download/engine/DriverProtocol.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {

// Info, Progress and PostProcessing leave the run open. A new alternative of the variant counts as
// non-terminal until it is added here.
bool DriverEvent::isTerminal() const
{
    return std::holds_alternative<Done>(value) || std::holds_alternative<Error>(value)
        || std::holds_alternative<EngineStatus>(value);
}

namespace driver {

namespace {

std::optional<QString> stringField(const QJsonObject& object, QLatin1StringView key)
{
    // A missing key yields an undefined value, which fails isString() just as null or a number
    // does, so those cases all come back absent. An empty string is still a string and is returned
    // as one.
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString stringOr(const QJsonObject& object, QLatin1StringView key, const QString& fallback)
{
    // The fallback replaces a missing or non-string value; a field present as "" stays empty.
    return stringField(object, key).value_or(fallback);
}

std::optional<double> numberField(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    // Non-finite values are dropped here because byteCountField and the playlist count cast the
    // result to an integer, which is undefined for infinity or NaN.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

// Integer part of any JSON number, as 64 bits (values beyond the range are absent).
std::optional<qint64> byteCountField(const QJsonObject& object, QLatin1StringView key)
{
    const auto number = numberField(object, key);
    // The limit sits just under 2^63 (about 9.223e18), so the cast below stays in range. A value
    // of 1536.7 becomes 1536, and -1.9 becomes -1.
    if (!number || std::fabs(*number) >= 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(*number));
}

// Has no failure result: a field that can't be used keeps its default or stays absent, and the
// rest of the info is still delivered.
FetchedVideoInfo readInfo(const QJsonObject& o)
{
    FetchedVideoInfo info;
    info.id = stringOr(o, "id"_L1, {});
    info.title = stringOr(o, "title"_L1, u"Untitled"_s);
    info.duration = numberField(o, "duration"_L1);
    if (const auto thumbnail = stringField(o, "thumbnail"_L1)) {
        const QUrl url(*thumbnail, QUrl::StrictMode);
        // A valid URL can still be relative: "//host/a.jpg" parses but has no scheme, so the
        // thumbnail stays unset.
        if (url.isValid() && !url.scheme().isEmpty())
            info.thumbnailURL = url;
    }
    info.uploader = stringField(o, "uploader"_L1);
    info.webpageURL = stringOr(o, "webpage_url"_L1, {});
    // Accepts true and false as well as the numbers 1 and 0. Anything else, such as 2 or "yes",
    // leaves the default in place.
    const QJsonValue playlist = o.value("is_playlist"_L1);
    if (playlist.isBool())
        info.isPlaylist = playlist.toBool();
    else if (playlist.isDouble() && (playlist.toDouble() == 0.0 || playlist.toDouble() == 1.0))
        info.isPlaylist = playlist.toDouble() == 1.0;
    if (const auto count = numberField(o, "playlist_count"_L1)) {
        // Whole numbers that fit an int are kept: 12.0 gives 12, while 12.5 or 3e9 leaves the
        // count unset.
        if (std::trunc(*count) == *count && std::fabs(*count) <= 2147483647.0)
            info.playlistCount = static_cast<int>(*count);
    }
    return info;
}

// A file path the driver names; one holding a NUL character names no file the system can open and is
// refused.
std::optional<QString> pathField(const QJsonObject& o, QLatin1StringView key, bool* refused = nullptr)
{
    std::optional<QString> path = stringField(o, key);
    // `refused` is set to true here but not reset to false, so a caller must initialise it. It
    // separates a rejected path from one that was simply not sent, as both return nothing.
    if (path && path->contains(QChar(u'\0'))) {
        if (refused)
            *refused = true;
        return std::nullopt;
    }
    return path;
}

} // namespace

std::optional<DriverEvent> parseLine(QByteArrayView line)
{
    if (line.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    const auto type = stringField(o, "type"_L1);
    if (!type)
        return std::nullopt;

    if (*type == "info"_L1)
        return DriverEvent{DriverEvent::Info{readInfo(o)}};
    if (*type == "progress"_L1) {
        DownloadProgressSnapshot snapshot;
        snapshot.downloadedBytes = byteCountField(o, "downloaded_bytes"_L1);
        snapshot.totalBytes = byteCountField(o, "total_bytes"_L1);
        snapshot.speedBytesPerSecond = numberField(o, "speed"_L1);
        // Without the `refused` argument a bad temporary path is merely left out, and the progress
        // event still goes through.
        snapshot.tmpFilePath = pathField(o, "tmpfilename"_L1);
        return DriverEvent{DriverEvent::Progress{snapshot}};
    }
    if (*type == "postprocessing"_L1)
        return DriverEvent{DriverEvent::PostProcessing{stringOr(o, "postprocessor"_L1, {})}};
    if (*type == "done"_L1) {
        bool refused = false;
        const std::optional<QString> filePath = pathField(o, "filepath"_L1, &refused);
        // For a finished file a refused path turns the event into an error. Both are terminal, so
        // the run still ends, but not as a success without a file.
        if (refused)
            return DriverEvent{
                DriverEvent::Error{DownloaderError::Kind::invalidOutput,
                                   u"The driver named a finished file with a NUL character in its path."_s}};
        return DriverEvent{DriverEvent::Done{filePath, stringField(o, "title"_L1), stringField(o, "id"_L1)}};
    }
    if (*type == "error"_L1) {
        const QString message = stringOr(o, "message"_L1, {});
        // The message is passed on twice: to choose and describe the error together with the code,
        // and unchanged as the raw text.
        return DriverEvent{DriverEvent::Error{
            DownloaderError::fromDriverCode(stringOr(o, "code"_L1, u"unknown"_s), message), message}};
    }
    if (*type == "engine_status"_L1)
        return DriverEvent{DriverEvent::EngineStatus{
            stringOr(o, "yt_dlp_version"_L1, u"unknown"_s), stringOr(o, "source"_L1, u"bundled"_s),
            stringOr(o, "source_detail"_L1, {}), stringOr(o, "package_path"_L1, u"unknown"_s)}};
    // An unrecognised type is skipped rather than reported as an error, so it doesn't end the run.
    return std::nullopt;
}

DriverEvent endOfRunError(bool overrideExists, const QString& standardError)
{
    // An existing engine override takes the blame before the bundled runtime; the driver's
    // standard error is kept as the raw text in both cases.
    return DriverEvent{DriverEvent::Error{overrideExists ? DownloaderError::Kind::downloaderOverrideDamaged
                                                         : DownloaderError::Kind::bundledRuntimeMissingOrDamaged,
                                          standardError}};
}

namespace {

void addCookies(QJsonObject& request, const downloads::CookieArguments& cookies)
{
    // The browser wins when both sources are set, so a request carries at most one cookie key, and
    // none when neither is set.
    if (cookies.browser)
        request.insert("cookies_from_browser"_L1, *cookies.browser);
    else if (cookies.file)
        request.insert("cookies_file"_L1, *cookies.file);
}

} // namespace

QJsonObject checkEngineRequest() { return QJsonObject{{"action"_L1, u"check_engine"_s}}; }

QJsonObject fetchInfoRequest(const QString& typedUrl, const QString& outputDir,
                             const downloads::CookieArguments& cookies)
{
    // The typed URL is trimmed here, while downloadRequest sends its sourceURL exactly as given.
    QJsonObject request{{"action"_L1, u"fetch_info"_s}, {"url"_L1, typedUrl.trimmed()}, {"output_dir"_L1, outputDir}};
    addCookies(request, cookies);
    return request;
}

QJsonObject downloadRequest(const DownloadOptions& options, const downloads::CookieArguments& cookies)
{
    QJsonObject request{{"action"_L1, u"download"_s},
                        {"url"_L1, options.sourceURL},
                        {"output_dir"_L1, options.outputDir},
                        {"mode"_L1, toRaw(options.mode)},
                        {"allow_playlist"_L1, options.allowPlaylist}};
    // Just the keys for the chosen mode are sent: an audio request has no video quality or format
    // even though the options hold values for them.
    if (options.mode == DownloadMode::audio) {
        request.insert("audio_format"_L1, toRaw(options.audioFormat));
    } else {
        request.insert("video_quality"_L1, toRaw(options.videoQuality));
        request.insert("video_format"_L1, toRaw(options.videoFormat));
    }
    addCookies(request, cookies);
    return request;
}

} // namespace driver
} // namespace tolvane
