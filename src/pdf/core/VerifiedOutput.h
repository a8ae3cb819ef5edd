#pragma once

#include "pdf/core/PdfOperationSupport.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tolvane {

// Removes the partial files a killed run left in the destinations' folders (their writer gone, or older
// than an hour). Both writers below call it before they write.
void removeStalePartialsBeside(const QStringList& destinations);

// The check both writers make of a written file: non-empty and, when `expectedPageCount` is given, a PDF
// with exactly that many pages as written (see writeVerifiedPDF). Throws VaraVadidEdodError, and
// OperationCancelled when `cancel` is seen while the file is read back.
void checkWrittenPDF(const QString& path, std::optional<int> expectedPageCount, const QString& password = {},
                     const CancelToken& cancel = {});

// Both writers first make the destination's folder ready (pdfOutput::prepareOutputFolder: the default output
// folder is created when missing, any other missing or read-only folder refused).
//
// Writes one output through a files::PartialFile for the destination (unnamed where the file system allows,
// else a hidden file beside it; the writer gets its path, opens it for writing without O_EXCL and must not
// derive other names from it): the writer fills it, the
// file must be non-empty and, when `expectedPageCount` is given, open as a PDF with exactly that many
// pages (with `password` for an encrypted output) as written, without qpdf repairing it (a file that
// only opens after repair fails with `damagedPDF`); then it is moved to `destination` without replacing
// anything. Throws FileSystemError (destination exists, move failed), OperationCancelled (before or
// right after the writer, or while the file is read back), VaraVadidEdodError or the writer's own error.
// Returns the destination.
QString writeVerifiedPDF(const QString& destination, std::optional<int> expectedPageCount,
                         const std::function<void(const QString& temporaryPath)>& writer,
                         const CancelToken& cancel = {}, const QString& password = {});

// All-or-nothing variant for several outputs: every part is written and checked first, then all are
// moved; on any failure the parts moved in this call are removed again. `expectedPageCounts`, when
// given, has one entry per destination; without it the parts are only checked to be non-empty
// (image outputs).
void writeVerifiedSplitOutputs(const QStringList& destinations, const std::optional<QList<int>>& expectedPageCounts,
                               const std::function<void(int index, const QString& temporaryPath)>& writer,
                               const CancelToken& cancel = {});

void removeTemporaryFile(const QString& path);
void removeTemporaryFiles(const QStringList& paths);

// A writer body for an in-memory document: saves it or throws `unknown` with `failureSentence`
// (`damagedPDF` when the document's data cannot be read, OperationCancelled when `cancel` is seen while
// writing).
class PdfDocument;
void saveDocumentOrThrow(const PdfDocument& document, const QString& path, const QString& failureSentence,
                         const CancelToken& cancel = {});

} // namespace tolvane
