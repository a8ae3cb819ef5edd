/*
 * Describes downloader failures from one table and picks the single notice to show for them. The
 * table is indexed by the numeric value of the kind, and category, user sentence and case name are
 * all read from the matching row. Driver codes are looked up in the same table in the other
 * direction, with unrecognised ones kept as raw text. The notice choice then weighs runtime
 * health, the last fetch error and the engine status in a fixed order.
 */
#include "download/engine/DownloaderError.h"
#include "download/engine/DownloaderNotice.h"

#include <array>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {

// Where a row has a driver code, the category is the same text; rows without one still need a
// category of their own.
struct ErrorRow {
    DownloaderError::Kind kind;
    const char* name;
    const char* driverCode; // empty: the driver cannot produce it
    const char* category;
    const char* userMessage;
};

using K = DownloaderError::Kind;
// Row order must equal the order of DownloaderError::Kind, because rowOf uses the enum value as
// the index. `network` has the value 5, so its row must be at index 5. A new kind needs its row at
// the same position and a larger array size.
constexpr std::array<ErrorRow, 17> errorTable{{
    {K::unknown, "unknown", "", "unknown", "Download failed. Copy error report."},
    {K::unsupported, "unsupported", "unsupported", "unsupported", "This link is not supported yet."},
    {K::localOrPrivateNetwork, "localOrPrivateNetwork", "", "local_or_private_network",
     "Local or private network URLs aren't supported."},
    {K::privateOrLoginRequired, "privateOrLoginRequired", "private", "private",
     "This video may require sign-in or may not be publicly available."},
    {K::drmProtected, "drmProtected", "drm", "drm", "This content cannot be downloaded."},
    {K::network, "network", "network", "network",
     "Could not reach the video site. Check your internet connection and try again."},
    {K::rateLimited, "rateLimited", "rate_limited", "rate_limited", "The video site blocked this request."},
    {K::unavailable, "unavailable", "unavailable", "unavailable", "This video is unavailable or has been removed."},
    {K::noFormatsFound, "noFormatsFound", "no_formats", "no_formats",
     "No downloadable video or audio formats were found."},
    {K::formatUnavailable, "formatUnavailable", "format_unavailable", "format_unavailable",
     "That quality is not available. Try Best."},
    {K::ffmpegMissing, "ffmpegMissing", "ffmpeg_missing", "ffmpeg_missing",
     "Audio/video conversion needs FFmpeg, and it's missing or damaged. Reinstall the app to restore it."},
    {K::engineNeedsUpdate, "engineNeedsUpdate", "engine", "engine", "The downloader engine needs updating."},
    {K::cookiesUnavailable, "cookiesUnavailable", "cookies_unavailable", "cookies_unavailable",
     "Could not access your browser cookies. Check permissions, or try again without them."},
    {K::cancelled, "cancelled", "cancelled", "cancelled", "Download cancelled."},
    {K::invalidOutput, "invalidOutput", "invalid_output", "invalid_output",
     "Tolvane could not create a playable video from this download. Try again or choose another quality."},
    {K::downloaderOverrideDamaged, "downloaderOverrideDamaged", "", "override_damaged",
     "Reset the downloader to Tolvane's built-in version and try again."},
    {K::bundledRuntimeMissingOrDamaged, "bundledRuntimeMissingOrDamaged", "", "runtime_missing_or_damaged",
     "Reinstall Tolvane from the official website to restore the required downloader files."},
}};

const ErrorRow& rowOf(K kind) { return errorTable[static_cast<std::size_t>(kind)]; }

} // namespace

// The kind alone would leave the raw message empty; this is where the text gets attached, and
// description() later prints it.
DownloaderError DownloaderError::unknown(const QString& rawMessage)
{
    DownloaderError error(K::unknown);
    error.m_rawMessage = rawMessage;
    return error;
}

DownloaderError DownloaderError::fromDriverCode(const QString& code, const QString& message)
{
    // Matching is exact and case-sensitive: "rate_limited" gives rateLimited and drops the
    // message, while "Rate_Limited" gives unknown and keeps it. The test for an empty driver code
    // stops an empty `code` from matching the localOrPrivateNetwork row.
    for (const ErrorRow& row : errorTable) {
        // The driver's "unknown" is not a recognised code: it falls through like any other text.
        if (row.kind != K::unknown && row.driverCode[0] != '\0' && code == QLatin1String(row.driverCode))
            return DownloaderError(row.kind);
    }
    return unknown(message);
}

QString DownloaderError::category() const { return QString::fromLatin1(rowOf(m_kind).category); }

QString DownloaderError::userMessage() const { return QString::fromUtf8(rowOf(m_kind).userMessage); }

// For `unknown` the result contains the raw driver text, so it needs masking before it is logged.
QString DownloaderError::description() const
{
    if (m_kind == K::unknown)
        return u"unknown(rawMessage: \"%1\")"_s.arg(m_rawMessage);
    return QString::fromLatin1(rowOf(m_kind).name);
}

std::vector<DownloaderError::StartupRecoveryAction> DownloaderError::startupRecoveryActions() const
{
    switch (m_kind) {
    case K::downloaderOverrideDamaged:
        return {StartupRecoveryAction::resetOverride, StartupRecoveryAction::tryAgain};
    case K::bundledRuntimeMissingOrDamaged:
        return {StartupRecoveryAction::downloadTolvane};
    default:
        return {};
    }
}

std::optional<DownloaderNotice> DownloaderNotice::resolve(std::optional<bool> runtimeHealthy,
                                                          const std::optional<DownloaderError>& fetchError,
                                                          const DownloaderEngineStatus& engineStatus)
{
    // Only an explicit false stops here. It outranks everything else, and the error is made on the
    // spot, whatever the fetch reported.
    if (runtimeHealthy.has_value() && !*runtimeHealthy)
        return DownloaderNotice{Kind::startupFailure, DownloaderError(K::bundledRuntimeMissingOrDamaged), {}};
    // A rate limit is tested before the engine status, so a pending engine update doesn't hide it.
    // The notice carries neither error nor engine state.
    if (fetchError && fetchError->kind() == K::rateLimited)
        return DownloaderNotice{Kind::blockedSite, {}, {}};
    if (fetchError
        && (fetchError->kind() == K::downloaderOverrideDamaged
            || fetchError->kind() == K::bundledRuntimeMissingOrDamaged))
        return DownloaderNotice{Kind::startupFailure, fetchError, {}};
    using EK = DownloaderEngineStatus::Kind;
    // An engine that needs, runs or failed an update hides the remaining fetch errors. A network
    // error during `updating` gives the engineUpdate notice; once the status is `ready`, the same
    // error gives `failure`.
    if (engineStatus.kind == EK::updateFailed || engineStatus.kind == EK::updateRequired
        || engineStatus.kind == EK::updating)
        return DownloaderNotice{Kind::engineUpdate, {}, engineStatus};
    if (fetchError)
        return DownloaderNotice{Kind::failure, fetchError, {}};
    return std::nullopt;
}

} // namespace tolvane
