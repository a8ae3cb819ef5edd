/*
 * Connects the document readers and renderers to the PDF conversion core. For each supported type
 * a small adapter takes the local path from the input, loads the document and hands it to
 * convertLoaded, except presentations, which are rendered straight to the temporary path.
 * makeDocumentConversionBackend collects the adapters in a table by type, and
 * installDocumentConversion registers that table together with the archive checks, once per
 * process.
 */
#include "pdf/conversion/DocumentConversion.h"

#include "pdf/conversion/DocumentReaders.h"
#include "pdf/conversion/GeneratedPDFCheck.h"
#include "pdf/conversion/HtmlConversion.h"
#include "pdf/conversion/MarkdownRenderer.h"
#include "pdf/conversion/PresentationRenderer.h"
#include "pdf/conversion/ZipInspection.h"

#include <QFile>
#include <cerrno>
#include <mutex>
#include <system_error>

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
    // The presentation renderer writes the PDF itself and no loaded document exists here, so there
    // is no string to return.
    renderer::renderPresentation(input.sourceURL.toLocalFile(), temporaryPath, cancel);
    return std::nullopt;
}

std::optional<QString> renderMarkdown(const PDFConversionInput& input, const QString& temporaryPath,
                                      const CancelToken& cancel)
{
    const QString path = input.sourceURL.toLocalFile();
    renderer::validateInputFile(path);
    QFile file(path);
    // Whatever the cause of a failed open, the error code is EIO; the actual reason travels in
    // Qt's error text.
    if (!file.open(QIODevice::ReadOnly))
        throw std::system_error(EIO, std::generic_category(), file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // The same layout supplies the content width for rendering the Markdown and the page for the
    // finished document, so the two must not be chosen separately.
    const PDFConversionPageLayout layout = PDFConversionPageLayout::defaultLayout();
    const AttributedText text = pdfConversionMarkdownRenderer::attributedString(bytes, path, layout.contentWidth());
    return renderer::convertLoaded(LoadedDocument{text, layout}, temporaryPath, cancel);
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
    backend.renderers.insert(PDFConversionType::markdown, renderMarkdown);
    addHTMLAndSVGRenderers(backend);
    return backend;
}

// Concurrent callers wait until the first has finished. If the set-up throws, the flag stays unset
// and the next call runs it all again.
void installDocumentConversion()
{
    static std::once_flag once;
    std::call_once(once, [] {
        setArchiveEntryCheck(renderer::zipArchiveContainsEntry);
        // Answers true for the exceeded-limits status alone; other problems with the package give
        // false here.
        setArchiveLimitCheck([](const QString& path) {
            return renderer::inspectZipPackage(path, {}) == ZipPackageStatus::exceedsLimits;
        });
        setDocumentConversionBackend(
            std::make_shared<const DocumentConversionBackend>(makeDocumentConversionBackend()));
    });
}

} // namespace tolvane
