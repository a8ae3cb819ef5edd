#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

namespace tolvane {

// Why an engine update failed; `filesystem` carries the underlying reason.
struct EngineUpdateError {
    enum class Kind { filesystem, network, invalidPackage, verificationFailed };
    Kind kind = Kind::network;
    QString detail; // filesystem only

    static EngineUpdateError filesystem(const QString& reason) { return {Kind::filesystem, reason}; }
    static EngineUpdateError of(Kind kind) { return {kind, {}}; }

    // The sentence the download screens show.
    QString userMessage() const;
    // The case name, with the reason for `filesystem`: "filesystem(\"…\")", "network"…
    QString description() const;
    bool operator==(const EngineUpdateError& other) const = default;
};

// The one release the update installs: where its metadata is served, its version and the SHA-256 of its wheel.
// The application uses `approved()`; tests and tolvane-dev pass their own (a loopback index, its certificate).
struct EngineUpdateConfig {
    QUrl indexURL; // https only; the metadata is at <index>/pypi/yt-dlp/<version>/json
    QString version;
    QString wheelSHA256; // 64 lowercase hexadecimal digits; empty or malformed never matches
    QList<QSslCertificate> extraCaCertificates; // trusted besides the system's
    int metadataTimeoutMs = 15000;
    int downloadIdleTimeoutMs = 60000;
    qint64 maxMetadataBytes = 5 * 1024 * 1024;
    qint64 maxWheelBytes = 64 * 1024 * 1024;

    static EngineUpdateConfig approved();
    QUrl metadataURL() const;
};

// The approved release, built into the application. See docs/DEVELOPING.md for how to move it to a new release.
namespace approvedEngine {
inline constexpr const char* indexURL = "https://pypi.org";
inline constexpr const char* version = "2026.7.4";
// The SHA-256 of the release's first "bdist_wheel" file. Not known yet: until a maintainer fills it in, every
// update ends in `verificationFailed` after the download.
inline constexpr const char* wheelSHA256 = "";
} // namespace approvedEngine

} // namespace tolvane
