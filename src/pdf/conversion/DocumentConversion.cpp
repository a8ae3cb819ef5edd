#include "pdf/conversion/DocumentConversion.h"

#include "pdf/conversion/DocumentReaders.h"
#include "pdf/conversion/GeneratedPDFCheck.h"
#include "pdf/conversion/PresentationRenderer.h"
#include "pdf/conversion/ZipInspection.h"

#include <mutex>

namespace tolvane {

namespace {

namespace renderer = pdfConversionDocumentRenderer;

std::optional<QString> renderPlainText(const PDFConversionInput& input, const QString& temporaryPath,
                                       const CancelToken& cancel)
{
    return renderer::convertLoaded(renderer::loadPlainText(input.sourceURL.toLocalFile()), temporaryPath, cancel);
}

std::optional<QString> renderRichText(const PDFConversionInput& input, const QString& temporaryPath,
                                      const CancelToken& cancel)
{
    return renderer::convertLoaded(renderer::loadRichText(input.sourceURL.toLocalFile(), cancel), temporaryPath,
                                   cancel);
}

std::optional<QString> renderOfficeDocument(const PDFConversionInput& input, const QString& temporaryPath,
                                            const CancelToken& cancel)
{
    return renderer::convertLoaded(renderer::loadOfficeDocument(input.sourceURL.toLocalFile(), input.type, cancel),
                                   temporaryPath, cancel);
}

std::optional<QString> renderPresentation(const PDFConversionInput& input, const QString& temporaryPath,
                                          const CancelToken& cancel)
{
    renderer::renderPresentation(input.sourceURL.toLocalFile(), temporaryPath, cancel);
    return std::nullopt;
}

} // namespace

DocumentConversionBackend makeDocumentConversionBackend()
{
    DocumentConversionBackend backend;
    // Each reader family adds its renderers here; the output check is set by the generated-PDF check.
    backend.validateGeneratedPDF = [](const QString& path, const std::optional<QString>& sample) {
        const GeneratedPDFReport report = renderer::validateGeneratedPDF(path, sample);
        return GeneratedPDFMeasure{report.pageCount, report.byteCount};
    };
    backend.renderers.insert(PDFConversionType::plainText, renderPlainText);
    backend.renderers.insert(PDFConversionType::richText, renderRichText);
    for (const auto type : {PDFConversionType::docx, PDFConversionType::doc, PDFConversionType::odt})
        backend.renderers.insert(type, renderOfficeDocument);
    backend.renderers.insert(PDFConversionType::pptx, renderPresentation);
    return backend;
}

void installDocumentConversion()
{
    static std::once_flag once;
    std::call_once(once, [] {
        setArchiveEntryCheck(renderer::zipArchiveContainsEntry);
        setDocumentConversionBackend(
            std::make_shared<const DocumentConversionBackend>(makeDocumentConversionBackend()));
    });
}

} // namespace tolvane
