#pragma once

// The SVG sanitiser and SVG pages: an SVG is rebuilt from scratch with allow-listed elements and
// attributes only, refusing any reference that could leave the document, and the clean copy is drawn
// (vector, fitted and centred) on a US Letter page.

#include "pdf/core/PdfOperationSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tolvane {

// One parse's state, read by sanitizedSVGData after the parse.
struct PDFConversionSVGSanitizer {
    QByteArray output;
    QStringList elementStack;
    int elementCount = 0;
    bool rejected = false;
    bool sawRoot = false;

    static constexpr qsizetype maxOutputBytes = 104'857'600;
    static constexpr int maxElements = 100'000;
    static constexpr qsizetype maxAttributeValueBytes = 100'000;

    // Whether an attribute value (its canonical name lowercased) is safe to copy.
    static bool isSafeAttributeValue(const QString& name, const QString& value);
};

namespace pdfConversionDocumentRenderer {

// The clean SVG as UTF-8 bytes; throws conversionFailed ("The SVG must use UTF-8 text encoding.",
// "The SVG could not be rendered safely.") or OperationCancelled.
QByteArray sanitizedSVGData(const QByteArray& bytes, const CancelToken& cancel = {});

// Draws the SVG file, fitted and centred in 54 pt margins, on one US Letter page (landscape when wider
// than tall) at `outputPath`. Returns 1.
int renderSVG(const QString& sourcePath, const QString& outputPath, const CancelToken& cancel = {});

} // namespace pdfConversionDocumentRenderer

} // namespace tolvane
