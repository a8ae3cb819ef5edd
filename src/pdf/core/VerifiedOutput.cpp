#include "pdf/core/VerifiedOutput.h"

#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfDocument.h"
#include "platform/Files.h"

#include <QFileInfo>
#include <QSet>
#include <sys/stat.h>

namespace tolvane {

namespace {

const QString kIncomplete = QStringLiteral("The output writer did not create a complete file.");
const QString kUnverified = QStringLiteral("The generated PDF could not be verified before saving.");
const QString kSplitIncomplete = QStringLiteral("One split output was incomplete.");

// Whether anything (also a dangling link) is at the path.
bool itemExists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

std::optional<qint64> fileSize(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<qint64>(info.st_size);
}

// Reads a written PDF back as written (qpdf's recovery off): an output that only opens after repair is
// damaged, however many pages the repair finds.
void verifyPageCount(const QString& path, int expected, const QString& password)
{
    switch (readBackPdf(path, expected, password)) {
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

void moveOrThrow(const QString& from, const QString& to)
{
    const files::MoveResult moved = files::moveNoReplace(from, to);
    if (moved)
        return;
    if (moved.error == files::MoveError::destinationExists)
        throw FileSystemError{FileSystemError::Code::fileExists, to, moved.errnoValue};
    throw FileSystemError{FileSystemError::Code::moveFailed, to, moved.errnoValue};
}

} // namespace

QString temporaryPathFor(const QString& destination) { return files::partialPathFor(destination); }

void removeStalePartialsBeside(const QStringList& destinations)
{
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
    if (itemExists(destination))
        throw FileSystemError{FileSystemError::Code::fileExists, destination, EEXIST};
    removeStalePartialsBeside({destination});
    const QString temporary = temporaryPathFor(destination);
    try {
        throwIfCancelled(cancel);
        writer(temporary);
        throwIfCancelled(cancel);
        const std::optional<qint64> size = fileSize(temporary);
        if (!size || *size <= 0)
            throw VaraVadidEdodError::unknown(kIncomplete);
        if (expectedPageCount)
            verifyPageCount(temporary, *expectedPageCount, password);
        if (itemExists(destination))
            throw FileSystemError{FileSystemError::Code::fileExists, destination, EEXIST};
        moveOrThrow(temporary, destination);
    } catch (...) {
        removeTemporaryFile(temporary);
        throw;
    }
    removeTemporaryFile(temporary);
    return destination;
}

void writeVerifiedSplitOutputs(const QStringList& destinations, const std::optional<QList<int>>& expectedPageCounts,
                               const std::function<void(int, const QString&)>& writer, const CancelToken& cancel)
{
    if (destinations.isEmpty())
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::invalidPageRange);
    if (expectedPageCounts && expectedPageCounts->size() != destinations.size())
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::invalidPageRange);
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

    QStringList temporaries;
    for (const QString& destination : destinations)
        temporaries.append(temporaryPathFor(destination));
    QStringList moved;
    try {
        for (int i = 0; i < destinations.size(); ++i) {
            throwIfCancelled(cancel);
            writer(i, temporaries[i]);
            throwIfCancelled(cancel);
            const std::optional<qint64> size = fileSize(temporaries[i]);
            if (!size || *size < 1)
                throw VaraVadidEdodError::unknown(kSplitIncomplete);
            if (expectedPageCounts)
                verifyPageCount(temporaries[i], expectedPageCounts->at(i), {});
        }
        for (int i = 0; i < destinations.size(); ++i) {
            throwIfCancelled(cancel);
            if (itemExists(destinations[i]))
                throw FileSystemError{FileSystemError::Code::fileExists, destinations[i], EEXIST};
            moveOrThrow(temporaries[i], destinations[i]);
            moved.append(destinations[i]);
        }
    } catch (...) {
        removeTemporaryFiles(moved);
        removeTemporaryFiles(temporaries);
        throw;
    }
    removeTemporaryFiles(temporaries);
}

void saveDocumentOrThrow(const PdfDocument& document, const QString& path, const QString& failureSentence)
{
    const auto saved = document.save(path);
    if (!saved && saved.error().kind() == VaraVadidEdodError::Kind::damagedPDF)
        throw saved.error();
    if (!saved)
        throw VaraVadidEdodError::unknown(failureSentence);
}

} // namespace tolvane
