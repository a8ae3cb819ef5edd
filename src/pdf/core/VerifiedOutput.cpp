/*
 * Writes output files so that a result appears under its final name only after it has been written
 * and checked. Each output goes to a partial file, is measured and, when a page count is given,
 * read back, and is then moved into place without replacing anything. The single writer handles
 * one file from start to end; the split writer finishes checking all parts before it moves the
 * first. Failures travel as exceptions, and the partial files' own cleanup covers whatever was not
 * moved.
 */
#include "pdf/core/VerifiedOutput.h"

#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfDocument.h"
#include "platform/Files.h"

#include <QFileInfo>
#include <QSet>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace tolvane {

namespace {

// These sentences are passed to VaraVadidEdodError::unknown, so they show up in the report detail
// while the message stays the general one.
const QString kIncomplete = QStringLiteral("The output writer did not create a complete file.");
const QString kUnverified = QStringLiteral("The generated PDF could not be verified before saving.");
const QString kSplitIncomplete = QStringLiteral("One split output was incomplete.");

// Whether anything (also a dangling link) is at the path.
bool itemExists(const QString& path)
{
    // lstat looks at a link itself, where stat would follow it and report a dangling one as
    // absent.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

std::optional<qint64> fileSize(const QString& path)
{
    // Follows links, and gives nothing for a folder or device, so callers treat those like a
    // missing file.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<qint64>(info.st_size);
}

// Reads a written PDF back as written (qpdf's recovery off): an output that only opens after repair is
// damaged, however many pages the repair finds.
void verifyPageCount(const QString& path, int expected, const QString& password, const CancelToken& cancel)
{
    switch (readBackPdf(path, expected, password, cancel)) {
    case PdfReadBack::matches:
        return;
    case PdfReadBack::damaged:
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);
    case PdfReadBack::differs:
    case PdfReadBack::unreadable:
        break;
    }
    throw VaraVadidEdodError::unknown(kUnverified);
}

// Covers a destination that appeared after the last itemExists check: the move itself reports it,
// and it gets the same fileExists code as the earlier checks.
void commitOrThrow(files::PartialFile& partial)
{
    const files::MoveResult moved = partial.commit();
    if (moved)
        return;
    if (moved.error == files::MoveError::destinationExists)
        throw FileSystemError{FileSystemError::Code::fileExists, partial.destination(), moved.errnoValue};
    throw FileSystemError{FileSystemError::Code::moveFailed, partial.destination(), moved.errnoValue};
}

} // namespace

void checkWrittenPDF(const QString& path, std::optional<int> expectedPageCount, const QString& password,
                     const CancelToken& cancel)
{
    // Without an expected page count this size check is the whole test.
    const std::optional<qint64> size = fileSize(path);
    if (!size || *size <= 0)
        throw VaraVadidEdodError::unknown(kIncomplete);
    if (expectedPageCount)
        verifyPageCount(path, *expectedPageCount, password, cancel);
}

void removeStalePartialsBeside(const QStringList& destinations)
{
    // Collected in a set so that ten parts in one folder cause one sweep, not ten.
    QSet<QString> folders;
    for (const QString& destination : destinations)
        folders.insert(QFileInfo(destination).absolutePath());
    for (const QString& folder : folders)
        files::removeStalePartials(folder);
}

void removeTemporaryFile(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

void removeTemporaryFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        removeTemporaryFile(path);
}

QString writeVerifiedPDF(const QString& destination, std::optional<int> expectedPageCount,
                         const std::function<void(const QString&)>& writer, const CancelToken& cancel,
                         const QString& password)
{
    pdfOutput::prepareOutputFolder(QFileInfo(destination).absolutePath());
    // Checked before the writer runs, so a taken name costs no work.
    if (itemExists(destination))
        throw FileSystemError{FileSystemError::Code::fileExists, destination, EEXIST};
    removeStalePartialsBeside({destination});
    files::PartialFile partial(destination); // discarded on every way out but the commit
    throwIfCancelled(cancel);
    writer(partial.path());
    throwIfCancelled(cancel);
    checkWrittenPDF(partial.path(), expectedPageCount, password, cancel);
    // Looked at again because the name may have been taken while the writer ran.
    if (itemExists(destination))
        throw FileSystemError{FileSystemError::Code::fileExists, destination, EEXIST};
    commitOrThrow(partial);
    return destination;
}

void writeVerifiedSplitOutputs(const QStringList& destinations, const std::optional<QList<int>>& expectedPageCounts,
                               const std::function<void(int, const QString&)>& writer, const CancelToken& cancel)
{
    if (destinations.isEmpty())
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::invalidPageRange);
    // The write loop reads expectedPageCounts by the destination's index and relies on the sizes
    // being equal.
    if (expectedPageCounts && expectedPageCounts->size() != destinations.size())
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::invalidPageRange);
    // Two entries for the same absolute path leave one in the set, and 1 != 2 refuses the call.
    // Otherwise the clash would surface only at the second move, after all parts were written. The
    // error names the first destination, whichever entry is the duplicate.
    QSet<QString> unique;
    for (const QString& destination : destinations)
        unique.insert(QFileInfo(destination).absoluteFilePath());
    if (unique.size() != destinations.size())
        throw FileSystemError{FileSystemError::Code::fileExists, destinations.first(), EEXIST};
    QSet<QString> folders;
    for (const QString& destination : destinations)
        folders.insert(QFileInfo(destination).absolutePath());
    for (const QString& folder : folders)
        pdfOutput::prepareOutputFolder(folder);
    for (const QString& destination : destinations)
        if (itemExists(destination))
            throw FileSystemError{FileSystemError::Code::fileExists, destination, EEXIST};
    removeStalePartialsBeside(destinations);

    // Each part is discarded on every way out unless committed; a killed run leaves no part under a name.
    std::vector<std::unique_ptr<files::PartialFile>> parts;
    parts.reserve(static_cast<size_t>(destinations.size()));
    QStringList moved;
    try {
        // First pass: nothing gets its final name here, so a failure at any part leaves no
        // finished output to take back.
        for (int i = 0; i < destinations.size(); ++i) {
            throwIfCancelled(cancel);
            parts.push_back(std::make_unique<files::PartialFile>(destinations[i]));
            const QString path = parts.back()->path();
            writer(i, path);
            throwIfCancelled(cancel);
            const std::optional<qint64> size = fileSize(path);
            if (!size || *size < 1)
                throw VaraVadidEdodError::unknown(kSplitIncomplete);
            // Parts are read back with an empty password.
            if (expectedPageCounts)
                verifyPageCount(path, expectedPageCounts->at(i), {}, cancel);
        }
        // Second pass: if the third of three moves fails, the first two files are deleted again by
        // the handler below.
        for (int i = 0; i < destinations.size(); ++i) {
            throwIfCancelled(cancel);
            if (itemExists(destinations[i]))
                throw FileSystemError{FileSystemError::Code::fileExists, destinations[i], EEXIST};
            commitOrThrow(*parts[static_cast<size_t>(i)]);
            // Recorded only after the commit succeeded. Adding the name earlier would let the
            // handler delete a file that was already there and made the commit fail.
            moved.append(destinations[i]);
        }
    } catch (...) {
        removeTemporaryFiles(moved);
        throw;
    }
}

void saveDocumentOrThrow(const PdfDocument& document, const QString& path, const QString& failureSentence,
                         const CancelToken& cancel)
{
    const auto saved = document.save(path, cancel);
    // Only damagedPDF keeps its identity; any other returned error is replaced by the caller's
    // sentence, and its own text is lost.
    if (!saved && saved.error().kind() == VaraVadidEdodError::Kind::damagedPDF)
        throw saved.error();
    if (!saved)
        throw VaraVadidEdodError::unknown(failureSentence);
}

} // namespace tolvane
