#pragma once

#include "platform/Expected.h"
#include "settings/updater/UpdaterError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tolvane {

// One release of the feed. `version` is the build number it carries (compared numerically, dot by dot),
// `displayVersion` the text users see.
struct UpdateItem {
    QString version;
    QString displayVersion;
    QString notes; // HTML
    QUrl url; // the .tar.xz release
    qint64 length = 0;
    QByteArray sha256; // 32 raw bytes
    QByteArray ed25519; // 64 raw bytes: the signature of the release's bytes
    bool operator==(const UpdateItem&) const = default;
};

// The feed is JSON, {"items": [{version, displayVersion, notes, url, length, sha256 (hex), ed25519 (base64)}]},
// signed as a whole by a detached Ed25519 signature served beside it ("<feed>.sig"). Items that lack a field
// or have a malformed one are dropped; a feed that is not such a document fails with feedParseFailed.
Expected<QList<UpdateItem>, UpdaterError> parseUpdateFeed(const QByteArray& bytes, const QUrl& feedURL);
// -1, 0 or 1: numeric, dot by dot; a missing part counts as 0; a part that is not a number sorts lowest.
int compareVersions(const QString& a, const QString& b);
// The highest item above `currentBuild`, if any.
std::optional<UpdateItem> bestUpdate(const QList<UpdateItem>& items, const QString& currentBuild);

inline constexpr qint64 largestFeedBytes = 1024 * 1024;
inline constexpr qint64 largestReleaseBytes = qint64(512) * 1024 * 1024;

} // namespace tolvane
