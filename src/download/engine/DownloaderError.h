#pragma once

#include <QString>
#include <vector>

namespace tolvane {

// Every failure of the video downloader, with its category code and the one sentence users see.
class DownloaderError {
public:
    enum class Kind {
        unknown,
        unsupported,
        localOrPrivateNetwork,
        privateOrLoginRequired,
        drmProtected,
        network,
        rateLimited,
        unavailable,
        noFormatsFound,
        formatUnavailable,
        ffmpegMissing,
        engineNeedsUpdate,
        cookiesUnavailable,
        cancelled,
        invalidOutput,
        downloaderOverrideDamaged,
        bundledRuntimeMissingOrDamaged,
    };

    enum class StartupRecoveryAction { resetOverride, tryAgain, downloadTolvane };

    DownloaderError(Kind kind) : m_kind(kind) {} // NOLINT: a case converts implicitly, as in `error == Kind::network`
    static DownloaderError unknown(const QString& rawMessage);
    // The case for a driver's error code (exact match); any other code gives unknown(message).
    static DownloaderError fromDriverCode(const QString& code, const QString& message);

    Kind kind() const { return m_kind; }
    // Only `unknown` carries it.
    const QString& rawMessage() const { return m_rawMessage; }

    QString category() const;
    QString userMessage() const;
    // The case name ("network", "bundledRuntimeMissingOrDamaged"); `unknown(rawMessage: "…")` for unknown.
    QString description() const;
    std::vector<StartupRecoveryAction> startupRecoveryActions() const;

    bool operator==(const DownloaderError& other) const = default;

private:
    Kind m_kind;
    QString m_rawMessage;
};

} // namespace tolvane
