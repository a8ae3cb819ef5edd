#include "pdf/conversion/DocumentConversion.h"

#include "pdf/conversion/DocumentReaders.h"
#include "pdf/conversion/GeneratedPDFCheck.h"

#include <mutex>

namespace tolvane {

namespace {

namespace renderer = pdfConversionDocumentRenderer;

std::optional<QString> renderPlainText(const PDFConversionInput& input, const QString& temporaryPath,
                                       const CancelToken& cancel)
{
    return renderer::convertLoaded(renderer::loadPlainText(input.sourceURL.toLocalFile()), temporaryPath, cancel);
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
    return backend;
}

void installDocumentConversion()
{
    static std::once_flag once;
    std::call_once(once, [] {
        setDocumentConversionBackend(
            std::make_shared<const DocumentConversionBackend>(makeDocumentConversionBackend()));
    });
}

} // namespace tolvane
