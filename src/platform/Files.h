#pragma once

#include <sys/types.h>

#include "platform/Expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QString>
#include <chrono>
#include <optional>

namespace tolvane::files {

// Who may read a written file: `shared` gives the usual permissions under the umask, `ownerOnly` 0600
// (history files, files holding links or passwords).
enum class FileAccess { shared, ownerOnly };

// Writes bytes through a temporary file in the same folder, flushed and renamed over the target,
// so a reader sees the old file or the new one, never a partial one. Creates missing parent folders.
// On failure returns a readable reason and leaves the old file untouched.
Expected<Ok, QString> writeAtomically(const QString& path, const QByteArray& bytes,
                                      FileAccess access = FileAccess::shared);
Expected<Ok, QString> writeJsonAtomically(const QString& path, const QJsonDocument& document,
                                          QJsonDocument::JsonFormat format = QJsonDocument::Indented,
                                          FileAccess access = FileAccess::shared);

// The same write away from the calling thread, so a window never waits for the disk's flush: the writes
// asked for this way run one at a time, in the order they were asked for, on a thread of their own, and
// the program waits for them as it ends. A failure is logged as `failureLine` followed by the reason. The
// file is the one `writeAtomically` would write.
void writeAtomicallyInBackground(const QString& path, const QByteArray& bytes, FileAccess access,
                                 const QString& failureLine);
// Waits until every background write asked for so far is on disk (a reader of those files, tests).
void waitForBackgroundWrites();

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

// The hidden name a write goes through before it is moved into place where it cannot be unnamed (see
// PartialFile): ".<name>.<PID>-<UUID>.partial" beside `destination`, PID the writing process's.
QString partialPathFor(const QString& destination);

// The process's umask without changing it (Linux reports it in /proc/self/status); 022 when it cannot be read.
mode_t currentUmask();
// Whether a file name has that form, or the older ".<name>.<UUID>.partial" / ".<stem>.<UUID>.partial.pdf"
// without a writer.
bool isPartialFileName(const QString& fileName);
// The writer's process id in a partial file name; none for the older forms.
std::optional<qint64> partialWriterOf(const QString& fileName);
// Removes what a killed run left in `folder`: only names of a partial form that are regular files
// (not followed through links) of this user, whose writer process is gone or that were last changed
// more than `minimumAge` ago. Each removal is logged. Returns how many were removed.
int removeStalePartials(const QString& folder, std::chrono::seconds minimumAge = std::chrono::hours(1));

// A file being written that appears under its destination only when committed. Where the destination's
// file system allows, it has no name at all until then (O_TMPFILE in the destination's folder), so a
// killed writer leaves nothing behind; elsewhere it is the hidden partialPathFor() file, which
// removeStalePartials() removes once its writer is gone. Created readable by its owner only; a commit
// gives it the permissions of a new file under the umask (or of the file it replaces). Discarded when
// destroyed uncommitted.
enum class PartialNaming { unnamedWherePossible, hidden };
class PartialFile {
public:
    explicit PartialFile(const QString& destination, PartialNaming naming = PartialNaming::unnamedWherePossible);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // Whether the file exists (unnamed or hidden); the errno of the failure otherwise.
    bool isOpen() const { return m_fd >= 0 || m_named; }
    int openError() const { return m_openError; }
    // The path writers open (for writing, truncating, never exclusively) and readers read: "/proc/self/fd/N"
    // for an unnamed file (only within this process), else the hidden name.
    QString path() const { return m_path; }
    bool isUnnamed() const { return m_unnamed; }
    QString destination() const { return m_destination; }

    // Puts the file at the destination without replacing anything there (destinationExists when taken).
    MoveResult commit();
    // The same under another name in the destination's folder, which becomes the destination.
    MoveResult commitAt(const QString& destination);
    // Puts the file at the destination, replacing a file there and taking over its permissions.
    MoveResult commitReplacing();
    // Removes the file (nothing for an unnamed one but closing it).
    void discard();

private:
    QString m_destination;
    QString m_path;
    QString m_hiddenPath; // the hidden name, when the file has one
    int m_fd = -1; // an unnamed file's
    bool m_named = false; // a hidden file was made
    int m_openError = 0;
    bool m_unnamed = false;
};

// Whether `path` is an unnamed partial file's "/proc/self/fd/N" (it has no folder of its own).
bool isUnnamedPartialPath(const QString& path);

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
