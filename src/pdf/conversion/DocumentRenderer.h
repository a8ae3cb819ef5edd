#pragma once

#include "pdf/conversion/AttributedText.h"
#include "pdf/core/PdfOperationSupport.h"

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

class QPainter;

namespace tolvane {

// Page size and margins of a converted document, in points.
struct PDFConversionPageLayout {
    QSizeF pageSize{612, 792};
    double topMargin = 54;
    double leftMargin = 54;
    double bottomMargin = 54;
    double rightMargin = 54;

    static PDFConversionPageLayout defaultLayout() { return {}; }
    double contentWidth() const { return pageSize.width() - leftMargin - rightMargin; }
    double contentHeight() const { return pageSize.height() - topMargin - bottomMargin; }
    bool operator==(const PDFConversionPageLayout&) const = default;
};

// What a reader learnt of the document's own page set-up. Keys: `documentAttributes::paperSize`
// (QSizeF) and the four margins (numbers); any other kind of value counts as absent.
using DocumentAttributes = QHash<QString, QVariant>;
namespace documentAttributes {
inline const QString paperSize = QStringLiteral("paperSize");
inline const QString topMargin = QStringLiteral("topMargin");
inline const QString leftMargin = QStringLiteral("leftMargin");
inline const QString bottomMargin = QStringLiteral("bottomMargin");
inline const QString rightMargin = QStringLiteral("rightMargin");
} // namespace documentAttributes

// A reader's result: the text and the layout to print it with.
struct LoadedDocument {
    AttributedText text;
    PDFConversionPageLayout layout;
};

// The foundation of the text-based converters: the input guard, page layout, the preparation of text for
// drawing, the paginator and the small text helpers. Everything runs on the calling (conversion) thread.
namespace pdfConversionDocumentRenderer {

// The limit of every conversion input (and of an .rtfd package's top-level files together).
inline constexpr qint64 maximumInputBytes = 104'857'600;
// The most pages a paginated document may have.
inline constexpr int maximumPageCount = 10'000;

// Checks a file before it is read: a regular file (else unsupportedConversionFileType) of at most
// 100 MiB (else conversionFailed). An error reading its status is thrown as std::system_error.
void validateInputFile(const QString& path);

// The layout a document's own attributes ask for, or the default one when they ask for none acceptable.
PDFConversionPageLayout pageLayout(const std::optional<DocumentAttributes>& attributes);
// A margin of the attributes: a finite number, at least 0; anything else gives `defaultValue`.
double marginValue(const QString& key, const std::optional<DocumentAttributes>& attributes, double defaultValue);

// A copy of the text ready to draw: system-font markers replaced, missing fonts and colours set, and
// attachments shrunk to the content area.
AttributedText preparedForRendering(const AttributedText& text, double contentWidth, double contentHeight);
// The font that replaces a system-font marker (nothing for any other font).
std::optional<TextFont> replacementFont(const TextFont& font, bool textContainsNonASCII);
// Whether the text has something to print: characters other than white space and U+FFFC, or an attachment.
bool hasPrintableContent(const AttributedText& text);

struct PaginateOptions {
    // The page cap (the default is the conversion limit; tests lower it).
    int maximumPages = maximumPageCount;
};
// Lays the text out on pages of the layout and writes them as a new PDF at `outputPath` (vector text,
// fonts embedded). Returns the number of pages. Throws conversionFailed with the paginator's sentences,
// OperationCancelled when the token is cancelled.
int paginate(const AttributedText& text, const PDFConversionPageLayout& layout, const QString& outputPath,
             const CancelToken& cancel = {}, const PaginateOptions& options = {});

// Draws the whole image into the rectangle, replacing what is beneath, smoothly scaled.
void drawImage(QPainter& painter, const QImage& image, const QRectF& destination);

// Small text helpers shared by the converters.
bool containsControlCharacters(const QString& text);
bool containsNonASCII(const QString& text);
QString removingWhitespace(const QString& text);
QString normalizedWhitespace(const QString& text);

// Throws conversionFailed(sentence).
[[noreturn]] void fail(const QString& sentence);

} // namespace pdfConversionDocumentRenderer

} // namespace tolvane
