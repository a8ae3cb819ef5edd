#pragma once

#include <QString>

namespace tolvane {

// The two writers that replace a file the user chose in a save dialog (Convert to PDF, the signed save)
// write a private temporary file beside it and rename it over the destination.

// Creates an empty file that did not exist (O_EXCL), readable only by its owner (0600), so nothing
// written into it is ever visible to others. Throws `unknown` "Could not create the output file.".
void createPrivateFile(const QString& path);
// Renames `temporary` over `destination` (replacing a file there, or creating it) after giving it the
// permission bits of the file it replaces, or those a new file gets under the process's umask. Throws
// FileSystemError moveFailed; the temporary file is left for the caller to remove.
void replaceWithTemporary(const QString& temporary, const QString& destination);

} // namespace tolvane
