#pragma once

#include "pdf/core/PdfOperationSupport.h"
#include "pdf/core/VaraVadidEdodModels.h"
#include "platform/Expected.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <memory>
#include <optional>
#include <vector>

class QPDF;
class QPDFObjectHandle;
class QPDFWriter;

namespace tolvane {

// A page's boxes in PDF points (origin at the lower left, y up) and its rotation, with inheritance
// from the page tree resolved.
struct PdfPageGeometry {
    QRectF mediaBox;
    QRectF cropBox; // the crop box as stored (defaults to the media box)
    int rotation = 0; // 0, 90, 180 or 270
    // The media box's size as displayed (width and height exchanged for 90 and 270).
    QSizeF displayedMediaSize() const;
    // The matrix (a b c d e f, as for "cm") that takes page space onto the upright page
    // (0, 0, displayed width, displayed height): the media box turned by the page's rotation.
    QTransform displayTransform() const;
};

// One PDF model (a qpdf document), opened from a file or built in memory by an operation.
// Not shared across threads: an operation on another thread opens its own from sourcePath and password.
class PdfDocument {
public:
    PdfDocument() = default;
    // An empty in-memory document.
    static PdfDocument makeEmpty();
    // Wraps an opened model.
    static PdfDocument wrap(std::shared_ptr<QPDF> qpdf, const QString& sourcePath, const QString& password);

    // Whether the document holds a model (one that keeps only its page summary does not).
    bool isValid() const { return static_cast<bool>(m_qpdf); }
    QPDF& qpdf() const { return *m_qpdf; }
    std::shared_ptr<QPDF> shared() const { return m_qpdf; }
    QString sourcePath() const { return m_sourcePath; }
    QString password() const { return m_password; }
    bool isEncrypted() const;

    int pageCount() const;
    std::vector<QPDFObjectHandle> pageObjects() const;
    PdfPageGeometry pageGeometry(int index) const;
    // Every page's geometry, in order; a page whose boxes cannot be read as a letter page. Of a document that
    // keeps only its page summary, the summary's own list (shared, not copied).
    QList<PdfPageGeometry> pageGeometries() const;

    // Keeps a source model alive while pages copied from it are not yet written.
    void keepSourceAlive(const std::shared_ptr<QPDF>& source);

    // A new model of the same document for an operation that changes it, this one staying as it is:
    // reopened from its file while the file is unchanged since it was opened, otherwise read back from
    // a copy written into memory. `damagedPDF` when neither works.
    // `cancel` is seen while the file is read again (OperationCancelled).
    Expected<std::shared_ptr<QPDF>, VaraVadidEdodError> workingCopy(const CancelToken& cancel = {}) const;
    // For an operation that is this document's last user and changes its model: the model itself when
    // nothing else holds it (nor models kept alive by it) and its file is unchanged since it was opened, this
    // document keeping only what reopened() needs; otherwise null, and this document stays as it is.
    std::shared_ptr<QPDF> takeModel();
    // Keeps what is shown of the document — its page count, each page's geometry and whether it is encrypted —
    // and lets go of its model, keeping the path and password: isValid() becomes false, and pageCount(),
    // pageGeometry() and isEncrypted() answer from the summary. A viewer of a long document then holds a few bytes
    // a page instead of the model, and an operation opens the file itself.
    void keepPageSummaryOnly();
    // The document opened again from its file, as it was when wrapped: invalid when the file has changed
    // since or does not open.
    PdfDocument reopened() const;

    // Whether save() packs objects into object streams where the model's file did (as it is made), or writes
    // each object on its own, as a merge of several files' pages is written: qpdf then does not walk every
    // object of the output once more, before writing it, to learn which ones may go into a stream.
    void setKeepsObjectStreams(bool keeps) { m_keepsObjectStreams = keeps; }

    // Plain write without encryption options; stream data is written as stored (never decoded). A failure is
    // `damagedPDF` when the document cannot be read (its data is broken), otherwise `unknown` carrying qpdf's reason.
    // `cancel` is seen while the file is written and ends the write with OperationCancelled.
    Expected<Ok, VaraVadidEdodError> save(const QString& path, const CancelToken& cancel = {}) const;
    // Writes the document into memory (no encryption); fails as save() does.
    Expected<QByteArray, VaraVadidEdodError> saveToMemory() const;

private:
    // Whether the file is still as it was when the document was wrapped (its model reads it lazily).
    bool fileUnchanged() const;

    struct PageSummary {
        QList<PdfPageGeometry> pages;
        bool encrypted = false;
    };

    std::shared_ptr<QPDF> m_qpdf;
    std::shared_ptr<const PageSummary> m_summary; // only while there is no model
    std::vector<std::shared_ptr<QPDF>> m_sources;
    QString m_sourcePath;
    QString m_password;
    QByteArray m_fileStamp; // identity, size and change time of the source file when it was wrapped
    bool m_keepsObjectStreams = true;
};

// Runs a prepared writer (made without a file name) into the file at `path`, looking at `cancel` each time
// it hands over bytes: a cancel ends the write within moments however large the document, throwing
// OperationCancelled. Throws what qpdf throws, or std::runtime_error when the file cannot be written.
void writeToFile(QPDFWriter& writer, const QString& path, const CancelToken& cancel);

// Reads a page's geometry from its page object.
PdfPageGeometry pageGeometryOf(QPDFObjectHandle page);
// Rotation reduced into 0…359 and, for a malformed value, down to a multiple of 90.
int normalizedRotation(long long degrees);

// Why a PDF file did not open: `locked` means a password is needed (none given, or a wrong one).
enum class PdfOpenFailure { locked, damaged };
// Opens a PDF file into a new model; `cancel` is seen each time the file is read (OperationCancelled).
Expected<std::shared_ptr<QPDF>, PdfOpenFailure> openPdfModel(const QString& path, const QString& password,
                                                             const CancelToken& cancel = {});

// A PDF rectangle array from a rectangle in PDF points (QRectF's top is the lower edge).
QPDFObjectHandle pdfRectangle(const QRectF& rect);

// Whether a PDF file opens only with a password. Reads the file's cross-reference and encryption dictionary,
// not its pages: cheap on a long document. False for a file that is not a PDF.
bool pdfNeedsPassword(const QString& path, const CancelToken& cancel = {});
// Counts the pages of a PDF file; nothing when it does not open as a PDF (also with the password).
std::optional<int> countPdfPages(const QString& path, const QString& password = {});
// How a file this program just wrote reads back.
enum class PdfReadBack {
    matches, // opens as written (no repair), with a sound trailer and the expected number of pages
    differs, // opens as written, but with another number of pages
    damaged, // opens only after qpdf repaired it (its cross-reference table, trailer or page tree is broken)
    unreadable, // does not open as a PDF at all
};
// Reads a written file back with qpdf's recovery off: the trailer must hold /Size and a /Root with
// /Pages, and both the declared page count and the page tree must give `expectedPages`. `cancel` is seen
// each time the file is read (OperationCancelled).
PdfReadBack readBackPdf(const QString& path, int expectedPages, const QString& password = {},
                        const CancelToken& cancel = {});

} // namespace tolvane
