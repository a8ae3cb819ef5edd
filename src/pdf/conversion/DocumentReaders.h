#pragma once

#include "pdf/conversion/DocumentRenderer.h"
#include "pdf/core/PDFConversionModels.h"

#include <QByteArray>

namespace tolvane::pdfConversionDocumentRenderer {

// Decodes plain text: by its byte-order mark, else as UTF-8 when valid, else as Windows-1252.
QString decodePlainText(const QByteArray& bytes);

// Plain text in the proportional face at 12 pt on the default layout. Throws conversionFailed for a
// text of only white space, and the guard's errors.
LoadedDocument loadPlainText(const QString& path);

// RTF (a file) or RTFD (a package folder, by its extension in any case).
LoadedDocument loadRichText(const QString& path, const CancelToken& cancel = {});
LoadedDocument loadRTFDPackage(const QString& path, const CancelToken& cancel = {});

// Word (DOCX, and DOC through the sandboxed office converter) and OpenDocument text.
LoadedDocument loadOfficeDocument(const QString& path, PDFConversionType type, const CancelToken& cancel = {});

// Writes each list item's marker and a tab into the text (counters per list object for the document).
AttributedText insertListMarkers(const AttributedText& text);

// Runs the reader of the type, then the paginator; returns the expected text sample. The shape of a
// backend renderer for every paginated type.
std::optional<QString> convertLoaded(const LoadedDocument& document, const QString& outputPath,
                                     const CancelToken& cancel);

} // namespace tolvane::pdfConversionDocumentRenderer
