#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QString>
#include <chrono>
#include <optional>

namespace tolvane::files {

// Writes bytes through a temporary file in the same folder, flushed and renamed over the target,
// so a reader sees the old file or the new one, never a partial one. Creates missing parent folders.
// On failure returns a readable reason and leaves the old file untouched.
Expected<Ok, QString> writeAtomically(const QString& path, const QByteArray& bytes);
Expected<Ok, QString> writeJsonAtomically(const QString& path, const QJsonDocument& document,
                                          QJsonDocument::JsonFormat format = QJsonDocument::Indented);

// Strict ISO-8601 in UTC with whole seconds: "2026-12-16T03:35:30Z".
QString isoDate(const QDateTime& dateTime);
// Reads only that exact form (also "+00:00"-free, fraction-free); anything else is absent.
std::optional<QDateTime> parseIsoDate(const QString& text);
// The same with whole seconds, also with an offset instead of "Z" ("2026-12-16T04:35:30+01:00"), as other
// ISO 8601 writers give; returned in UTC.
std::optional<QDateTime> parseIsoDateWithOffset(const QString& text);

enum class MoveError { none, destinationExists, sourceMissing, crossDevice, other };
struct MoveResult {
    MoveError error = MoveError::none;
    int errnoValue = 0;
    explicit operator bool() const { return error == MoveError::none; }
};
// Moves a file or folder and never replaces what is at the destination (renameat2 RENAME_NOREPLACE).
// Across file systems it copies to a hidden temporary name beside the destination, links it into
// place without replacing, and removes the source only after that succeeded.
MoveResult moveNoReplace(const QString& from, const QString& to);

// The hidden file a write goes through before it is moved into place: ".<name>.<UUID>.partial" beside
// `destination`.
QString partialPathFor(const QString& destination);
// Whether a file name has exactly that form.
bool isPartialFileName(const QString& fileName);
// Removes what a killed run left in `folder`: only names of the partial form that are regular files
// (not followed through links) of this user, last changed more than `minimumAge` ago. Each removal is
// logged. Returns how many were removed.
int removeStalePartials(const QString& folder, std::chrono::seconds minimumAge = std::chrono::hours(1));

// "name.ext", "name 2.ext", "name 3.ext"…: the first path in `folder` that does not exist.
// `extension` is without the dot and may be empty. `exists` is injectable for tests.
QString availablePath(const QString& folder, const QString& baseName, const QString& extension);
QString availablePath(const QString& folder, const QString& baseName, const QString& extension,
                      const std::function<bool(const QString&)>& exists);

// A private (0700) folder "Tolvane<Purpose>-<UUID>" in the temporary folder. Empty on failure.
QString makePrivateTempFolder(const QString& purpose);

// $XDG_DATA_HOME/Tolvane (created on demand by writers, not here).
QString appDataFolder();
// $XDG_CONFIG_HOME/tolvane
QString appConfigFolder();
// The user's Downloads folder (XDG user dir), else ~/Downloads.
QString downloadsFolder();

} // namespace tolvane::files
