#pragma once

#include "pdf/core/PdfDocument.h"
#include "pdf/core/PdfOperationSupport.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tolvane {

// Opens a PDF for an operation. Throws unsupportedFile (extension not "pdf", any case), damagedPDF
// (unreadable or without pages), passwordRequired (locked, no or empty password) or wrongPassword;
// OperationCancelled when `cancel` is seen while a long file is read.
PdfDocument openPDF(const QString& path, const QString& password = {}, const CancelToken& cancel = {});
// Opens the files of a merge as openPDF does, several at a time (at most one a core), and gives the documents
// in the order of `paths`. A failure is the one openPDF gives for the first of `paths` that fails. Each file's
// objects are read on the thread that opened it: the merge takes them all.
QList<PdfDocument> openPDFs(const QStringList& paths, const QString& password = {}, const CancelToken& cancel = {});

// New in-memory documents built from page copies; the source is never changed. Each is built on the source's
// own model when the caller hands it over (moves it in, keeping no other copy) and its file is unchanged, instead
// of on a working copy beside it; otherwise the source stays as it is.
PdfDocument extractPages(PdfDocument source, const QList<int>& indices, const CancelToken& cancel = {});
// One part of a split: the pages copied into a new document with their form fields, bookmarks, labels, and
// the source's information, metadata and language. Unlike `extractPages` it never walks the source's whole
// page tree, so cutting a long document into many parts stays linear in the pages written.
PdfDocument extractSplitPart(const PdfDocument& source, const QList<int>& indices, const CancelToken& cancel = {});

struct SplitSourceParts;
// A document cut into parts one after the other (on one thread): what every part needs of the source (its
// bookmarks and named destinations by page, its form) is read once, so each part costs in proportion to its
// own pages and the bookmarks that lead to them. Each part is what `extractSplitPart` makes.
class PdfSplitSource {
public:
    explicit PdfSplitSource(PdfDocument source);
    PdfDocument part(const QList<int>& indices, const CancelToken& cancel = {});
    // Writes what `part` makes into the file at `path`, as saveDocumentOrThrow saves it (`failureSentence` when
    // the file cannot be written). A part of a document without a form, each page once, goes from the source's
    // objects straight into the file, without a model of its own built and let go for each part.
    void writePart(const QList<int>& indices, const QString& path, const QString& failureSentence,
                   const CancelToken& cancel = {});

private:
    void readParts();

    PdfDocument m_source;
    std::shared_ptr<SplitSourceParts> m_parts;
};
// The documents' pages one after the other, in a document built on the first one's model. When the list
// holds the only reference to the first document's model (the caller moved it in) and its file is unchanged,
// that model itself becomes the output instead of a working copy of it, so a long first document is not
// held twice while the merge runs.
PdfDocument mergeDocuments(QList<PdfDocument> documents, const CancelToken& cancel = {});
PdfDocument removePages(PdfDocument source, const QSet<int>& indices, const CancelToken& cancel = {});
PdfDocument reorderPages(PdfDocument source, const QList<int>& order, const CancelToken& cancel = {});
// `degrees` must be a multiple of 90 (+90 clockwise); anything else is refused with `unknown`.
PdfDocument rotatePages(PdfDocument source, const QSet<int>& indices, int degrees, const CancelToken& cancel = {});
// Each page of `turns` turned by its own amount (page index to degrees, each a multiple of 90), in one pass.
PdfDocument rotatePages(PdfDocument source, const QMap<int, int>& turns, const CancelToken& cancel = {});
// New crop boxes (PDF points, page space before rotation) for the given pages; each at least
// 50 × 50 points and inside the page's media box.
PdfDocument cropPages(PdfDocument source, const QMap<int, QRectF>& cropBoxes, const CancelToken& cancel = {});

// Writes the document encrypted with AES-256 (user and owner password both `password`). `cancel` is seen
// before each page is taken over and while the file is written (OperationCancelled). A document handed over
// (moved in, no other copy kept) is written from its own model instead of a second one read beside it.
void writePasswordProtectedPDF(PdfDocument document, const QString& password, const QString& path,
                               const CancelToken& cancel = {});
// Writes an unencrypted copy of an encrypted (already opened) document; `cancel` and handing over as above.
void writeUnlockedPDF(PdfDocument document, const QString& path, const CancelToken& cancel = {});

} // namespace tolvane
