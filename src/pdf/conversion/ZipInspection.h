#pragma once

#include <QByteArray>
#include <QString>

namespace tolvane {

// The verdict of a package inspection.
enum class ZipPackageStatus {
    valid = 0,
    unreadable = 1,
    missingRequiredEntry = 2,
    unsafeEntryName = 3,
    exceedsLimits = 4
};

namespace pdfConversionDocumentRenderer {

// Whether any entry name of the archive's central directory starts with the prefix (its UTF-8 bytes). Fails
// closed: yes whenever the archive cannot be read or walked completely. Reads only the directory.
bool zipArchiveContainsEntry(const QByteArray& prefix, const QString& path);

// Checks that an archive is sound, within the size limits, free of unsafe names and holds `required`
// (matched byte for byte). Reads only the directory; never unpacks.
ZipPackageStatus inspectZipPackage(const QString& path, const QByteArray& required);

// A relative, valid UTF-8 name without backslashes, drive letters, ".." components or control characters.
bool isSafeArchiveEntryName(const QByteArray& name);

// "valid", "unreadable", … (for tolvane-dev).
QString zipPackageStatusName(ZipPackageStatus status);

} // namespace pdfConversionDocumentRenderer

} // namespace tolvane
