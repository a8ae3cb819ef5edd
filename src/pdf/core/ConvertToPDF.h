#pragma once

#include "pdf/core/PDFConversionModels.h"
#include "pdf/core/PdfOperationSupport.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

// What the generated-PDF check measured on a written file.
struct GeneratedPDFMeasure {
    int pageCount = 0;
    qint64 byteCount = 0;
    bool operator==(const GeneratedPDFMeasure&) const = default;
};

// The document conversion layer, seen from here. It links the PDF tools core (not the reverse), so it
// installs its renderers and its output check at start-up.
struct DocumentConversionBackend {
    // Writes the whole PDF for the input at `temporaryPath`; returns the text sample the output check must
    // find in it (nothing for none). Throws VaraVadidEdodError, OperationCancelled or anything else
    // (which becomes `conversionFailed` with its description).
    using Renderer = std::function<std::optional<QString>(const PDFConversionInput& input, const QString& temporaryPath,
                                                          const CancelToken& cancel)>;
    // Checks a generated PDF (header, pages, sizes, the sample's text) and measures it; throws
    // `conversionFailed` with its sentence.
    using Check = std::function<GeneratedPDFMeasure(const QString& path, const std::optional<QString>& sample)>;

    QHash<PDFConversionType, Renderer> renderers; // `image` is drawn by the core itself
    Check validateGeneratedPDF;
};

// Installs the backend for every later conversion (nothing: none installed). Without a check, or
// without a renderer for a type, a conversion fails with unsupportedConversionFileType.
void setDocumentConversionBackend(std::shared_ptr<const DocumentConversionBackend> backend);

// Converts one document into a PDF at `outputPath`, replacing a file there (the save dialog asked):
// refuses a blocked input (`conversionBlocked`) and an output that is the input itself, through any
// symbolic link, hard link or mount (`conversionFailed`), then writes through writeConvertedPDF. Errors
// other than VaraVadidEdodError, cancellation and the file system's become `conversionFailed`.
PDFConversionResult convertToPDF(const PDFConversionInput& input, const QString& outputPath,
                                 const CancelToken& cancel = {});

// Writes the PDF for the input at the temporary path with the installed backend's renderer (images with
// the images-to-PDF writer) and fills `sample` with the text the check must find.
void renderDocumentToPDF(const QString& temporaryPath, const PDFConversionInput& input, std::optional<QString>& sample,
                         const CancelToken& cancel = {});

// Checks the output folder, runs `producer` on a private files::PartialFile for the output (unnamed where
// the file system allows, so a killed run leaves nothing), checks the result with the backend's check and
// puts it over the output. Cancellation is seen before and after the producer and after the check; the
// partial file is gone on every path.
GeneratedPDFMeasure writeConvertedPDF(const QString& outputPath,
                                      const std::function<void(const QString& temporaryPath)>& producer,
                                      const std::optional<QString>& sample, const CancelToken& cancel = {});

} // namespace tolvane
