/*
 * Turns the download choices into their raw texts and back, and gives engine and entry states
 * their comparison and captions. The toRaw overloads are the single source of the texts: each
 * fromRaw specialization passes its list of cases to parseRaw, which looks for the case whose
 * toRaw equals the input. A new case therefore needs its text here and its place in the header's
 * list.
 */
#include "download/engine/DownloadModels.h"

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {

// A linear search with exact comparison: "4k" gives q4k, while "4K", " 4k" and an empty text give
// none. A case absent from the list is never found, even if toRaw knows it.
template <typename E, std::size_t N>
std::optional<E> parseRaw(const QString& raw, const std::array<E, N>& cases)
{
    for (E value : cases) {
        if (toRaw(value) == raw)
            return value;
    }
    return std::nullopt;
}

} // namespace

QString toRaw(DownloadMode value) { return value == DownloadMode::audio ? u"audio"_s : u"video"_s; }

QString toRaw(VideoQuality value)
{
    switch (value) {
    case VideoQuality::best:
        return u"best"_s;
    case VideoQuality::q720:
        return u"720p"_s;
    case VideoQuality::q1080:
        return u"1080p"_s;
    case VideoQuality::q4k:
        return u"4k"_s;
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new case is not handled.
    return {};
}

QString toRaw(VideoOutputFormat value)
{
    switch (value) {
    case VideoOutputFormat::mp4:
        return u"mp4"_s;
    case VideoOutputFormat::original:
        return u"original"_s;
    case VideoOutputFormat::mkv:
        return u"mkv"_s;
    }
    return {};
}

QString toRaw(AudioOutputFormat value) { return value == AudioOutputFormat::m4a ? u"m4a"_s : u"mp3"_s; }

QString toRaw(DownloadCookieSource value)
{
    switch (value) {
    case DownloadCookieSource::off:
        return u"off"_s;
    case DownloadCookieSource::safari:
        return u"safari"_s;
    case DownloadCookieSource::chrome:
        return u"chrome"_s;
    case DownloadCookieSource::firefox:
        return u"firefox"_s;
    case DownloadCookieSource::customFile:
        return u"customFile"_s;
    }
    return {};
}

template <>
std::optional<DownloadMode> fromRaw<DownloadMode>(const QString& raw)
{
    return parseRaw(raw, allDownloadModes);
}
template <>
std::optional<VideoQuality> fromRaw<VideoQuality>(const QString& raw)
{
    return parseRaw(raw, allVideoQualities);
}
template <>
std::optional<VideoOutputFormat> fromRaw<VideoOutputFormat>(const QString& raw)
{
    return parseRaw(raw, allVideoOutputFormats);
}
template <>
std::optional<AudioOutputFormat> fromRaw<AudioOutputFormat>(const QString& raw)
{
    return parseRaw(raw, allAudioOutputFormats);
}
template <>
std::optional<DownloadCookieSource> fromRaw<DownloadCookieSource>(const QString& raw)
{
    return parseRaw(raw, allCookieSources);
}

// Compares only the fields that belong to the kind: two ready states differ by version or
// management, two failed updates by message, while other kinds are equal whatever their remaining
// fields hold.
bool DownloaderEngineStatus::operator==(const DownloaderEngineStatus& other) const
{
    if (kind != other.kind)
        return false;
    if (kind == Kind::ready)
        return version == other.version && isManaged == other.isManaged;
    if (kind == Kind::updateFailed)
        return message == other.message;
    return true;
}

QString DownloadStatus::label() const
{
    switch (kind) {
    case Kind::failed:
        return u"Failed"_s;
    case Kind::queued:
        return u"Queued"_s;
    case Kind::fetchingInfo:
        return u"Fetching info"_s;
    case Kind::downloading:
        return u"Downloading"_s;
    case Kind::postProcessing:
        return u"Processing"_s;
    case Kind::completed:
        return u"Completed"_s;
    case Kind::cancelled:
        return u"Cancelled"_s;
    }
    // Only the kind decides the caption; the error of a failed entry is not part of it.
    return {};
}

} // namespace tolvane
