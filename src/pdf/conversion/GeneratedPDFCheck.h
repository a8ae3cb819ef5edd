#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace tolvane {

// What the check found in a generated PDF.
struct GeneratedPDFReport {
    int pageCount = 0;
    qint64 byteCount = 0;
    QString text;
};

namespace pdfConversionDocumentRenderer {

// Proves that a written file is a non-empty PDF whose pages open with real sizes and, when a sample is
// given, whose selectable text contains it. Throws conversionFailed with the check's sentences; an error
// reading the header is thrown as std::system_error.
GeneratedPDFReport validateGeneratedPDF(const QString& path, const std::optional<QString>& expectedText);

// A short sample of the source text that the output must contain (nothing when none can be chosen).
std::optional<QString> expectedTextSample(const QString& text);

// Contains, ignoring case and diacritics, after compatibility normalisation.
bool localizedStandardContains(const QString& haystack, const QString& needle);

} // namespace pdfConversionDocumentRenderer

} // namespace tolvane
