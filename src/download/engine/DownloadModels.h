/*
 * Defines the values the download feature passes around: the user's choices, the engine's state,
 * and a queue entry with its status, progress and fetched information. The choices are enums with
 * a raw text each, converted by toRaw and fromRaw, and the lists of cases feed that parsing. The
 * structs are plain values that are copied and compared by content. Optional fields mean "not
 * known", which differs from zero or an empty text.
 */
#pragma once

#include "download/engine/DownloaderError.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <array>
#include <optional>

namespace tolvane {

enum class DownloadMode { video, audio };
enum class VideoQuality { best, q720, q1080, q4k };
enum class VideoOutputFormat { mp4, original, mkv };
enum class AudioOutputFormat { mp3, m4a };
enum class DownloadCookieSource { off, safari, chrome, firefox, customFile };

// Raw values (what requests and preferences carry) and exact, case-sensitive parsing.
QString toRaw(DownloadMode value);
QString toRaw(VideoQuality value);
QString toRaw(VideoOutputFormat value);
QString toRaw(AudioOutputFormat value);
QString toRaw(DownloadCookieSource value);

// The general template is only declared; each enum supplies its own specialization. These must be
// declared before use, so a new enum needs its declaration here as well as its definition.
template <typename E>
std::optional<E> fromRaw(const QString& raw);
template <>
std::optional<DownloadMode> fromRaw<DownloadMode>(const QString& raw);
template <>
std::optional<VideoQuality> fromRaw<VideoQuality>(const QString& raw);
template <>
std::optional<VideoOutputFormat> fromRaw<VideoOutputFormat>(const QString& raw);
template <>
std::optional<AudioOutputFormat> fromRaw<AudioOutputFormat>(const QString& raw);
template <>
std::optional<DownloadCookieSource> fromRaw<DownloadCookieSource>(const QString& raw);

// Every case in declaration order.
inline constexpr std::array allDownloadModes{DownloadMode::video, DownloadMode::audio};
// fromRaw searches these lists, so a case left out still converts to text but can't be read back.
inline constexpr std::array allVideoQualities{VideoQuality::best, VideoQuality::q720, VideoQuality::q1080,
                                              VideoQuality::q4k};
inline constexpr std::array allVideoOutputFormats{VideoOutputFormat::mp4, VideoOutputFormat::original,
                                                  VideoOutputFormat::mkv};
inline constexpr std::array allAudioOutputFormats{AudioOutputFormat::mp3, AudioOutputFormat::m4a};
inline constexpr std::array allCookieSources{DownloadCookieSource::off, DownloadCookieSource::safari,
                                             DownloadCookieSource::chrome, DownloadCookieSource::firefox,
                                             DownloadCookieSource::customFile};

// The state of the downloader engine as the queue knows it.
struct DownloaderEngineStatus {
    // Only ready and updateFailed carry data. Build values with the functions below, which leave
    // the fields of other kinds at their defaults.
    enum class Kind { ready, updateFailed, unknown, updateRequired, updating };
    Kind kind = Kind::unknown;
    QString version; // ready
    bool isManaged = false; // ready
    QString message; // updateFailed

    static DownloaderEngineStatus ready(const QString& version, bool isManaged)
    {
        // The values are given by position, so this and the similar functions depend on the
        // declaration order of kind, version, isManaged and message.
        return {Kind::ready, version, isManaged, {}};
    }
    static DownloaderEngineStatus updateFailed(const QString& message)
    {
        return {Kind::updateFailed, {}, false, message};
    }
    // Relies on the default of kind, which is unknown.
    static DownloaderEngineStatus unknown() { return {}; }
    static DownloaderEngineStatus updateRequired() { return {Kind::updateRequired, {}, false, {}}; }
    static DownloaderEngineStatus updating() { return {Kind::updating, {}, false, {}}; }

    // Written by hand because fields that don't belong to the kind must not count.
    bool operator==(const DownloaderEngineStatus& other) const;
};

// The state of one queue entry; `failed` carries its error.
struct DownloadStatus {
    // The first case is failed, not queued, so a value-initialized Kind would mean failure; the
    // default below makes a fresh status queued.
    enum class Kind { failed, queued, fetchingInfo, downloading, postProcessing, completed, cancelled };
    Kind kind = Kind::queued;
    std::optional<DownloaderError> error; // failed only

    static DownloadStatus failed(DownloaderError error) { return {Kind::failed, std::move(error)}; }
    // Meant for the kinds without data: of(Kind::failed) would give a failed status with no error,
    // so use failed() for that.
    static DownloadStatus of(Kind kind) { return {kind, std::nullopt}; }

    // "Failed", "Queued", "Fetching info", "Downloading", "Processing", "Completed", "Cancelled".
    QString label() const;
    // Includes the error, so two failed entries with different errors are unequal although their
    // labels match.
    bool operator==(const DownloadStatus& other) const = default;
};

// One reading of a transfer. Each figure may be absent by itself, for example downloaded bytes
// without a total, so test a field before computing with it.
struct DownloadProgressSnapshot {
    std::optional<qint64> downloadedBytes;
    std::optional<qint64> totalBytes;
    std::optional<double> speedBytesPerSecond;
    std::optional<int> etaSeconds;
    // A plain path, unlike the URLs that DownloadItem holds for its files.
    std::optional<QString> tmpFilePath;
    bool operator==(const DownloadProgressSnapshot& other) const = default;
};

// What a successful fetch_info run delivers, both for the preview of the link field and for links
// queued from a batch.
struct FetchedVideoInfo {
    QString id;
    // Stands in until a title is set, so a default-made value never shows an empty title.
    QString title = QStringLiteral("Untitled");
    std::optional<double> duration;
    std::optional<QUrl> thumbnailURL;
    std::optional<QString> uploader;
    QString webpageURL;
    bool isPlaylist = false;
    std::optional<int> playlistCount;
    bool operator==(const FetchedVideoInfo& other) const = default;
};

// One queue entry: the link, the description taken from the fetch, the choices made for it, and
// the state of its run. Both output formats are always present; the mode decides which one counts,
// so an audio entry ignores videoFormat in formatLabel and outputType.
struct DownloadItem {
    // Each newly made item gets a fresh id, while a copy keeps the id of its source and so still
    // names the same entry.
    QUuid id = QUuid::createUuid();
    QString sourceURL; // without user info (downloads::withoutUserInfo): what is shown, reported and kept
    // The link as given, user info included, handed to the driver only; empty: `sourceURL`.
    QString fullLink;
    std::optional<QString> videoID; // an identity (downloads::identityOf)
    QString title;
    std::optional<QUrl> thumbnailURL;
    std::optional<QString> uploader;
    DownloadMode mode = DownloadMode::video;
    VideoQuality videoQuality = VideoQuality::best;
    VideoOutputFormat videoFormat = VideoOutputFormat::mp4;
    AudioOutputFormat audioFormat = AudioOutputFormat::mp3;
    DownloadStatus status;
    DownloadProgressSnapshot progress;
    // A QUrl, so code that needs a file path has to convert it first.
    std::optional<QUrl> outputFileURL;
    // Taken in UTC when the item is constructed; copies keep the original time.
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
    std::optional<QString> debugDetail;
    std::optional<QUrl> partialFileURL;
    // Compares all fields, id, creation time and progress included. To find an entry whose state
    // has changed, compare ids instead.
    bool operator==(const DownloadItem& other) const = default;
};

} // namespace tolvane
