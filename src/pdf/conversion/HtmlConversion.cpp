/*
 * Routes HTML and SVG input to the code that writes the PDF and enters both routes in the
 * backend's renderer table. HTML first goes through loadHTML, whose outcome picks the path: styled
 * text for convertLoaded, or a document for the web view renderer. SVG skips that choice and is
 * drawn directly. Cancellation passes through each handler unchanged, while another failure may
 * lead to one second try.
 */
#include "pdf/conversion/HtmlConversion.h"

#include "pdf/conversion/DocumentReaders.h"
#include "pdf/conversion/SvgSanitizer.h"
#include "pdf/conversion/WebRenderer.h"
#include "pdf/core/VaraVadidEdodModels.h"

namespace tolvane {

namespace pdfConversionDocumentRenderer {

pdfConversionHTMLSanitizer::HTMLRenderOutcome loadHTML(const QString& path, const CancelToken& cancel)
{
    namespace sanitizer = pdfConversionHTMLSanitizer;
    try {
        return sanitizer::sanitize(path, cancel);
    } catch (const OperationCancelled&) {
        throw;
    } catch (...) {
        // Kept so that a failed second try reports this error and not its own, which would speak
        // of a file the user did not choose.
        const std::exception_ptr first = std::current_exception();
        // A cancellation can surface as another kind of failure; it is reported as cancellation
        // here, before a second try starts.
        throwIfCancelled(cancel);
        QString target;
        try {
            target = sanitizer::localIframeTarget(path, cancel);
        } catch (const OperationCancelled&) {
            throw;
        } catch (...) {
            std::rethrow_exception(first);
        }
        try {
            // The target goes to sanitize, not back to loadHTML, so an iframe inside the target is
            // not followed.
            return sanitizer::sanitize(target, cancel);
        } catch (const OperationCancelled&) {
            throw;
        } catch (...) {
            std::rethrow_exception(first);
        }
    }
}

} // namespace pdfConversionDocumentRenderer

namespace {

std::optional<QString> renderHTML(const PDFConversionInput& input, const QString& temporaryPath,
                                  const CancelToken& cancel)
{
    namespace sanitizer = pdfConversionHTMLSanitizer;
    auto outcome = pdfConversionDocumentRenderer::loadHTML(input.sourceURL.toLocalFile(), cancel);
    if (auto* rendered = std::get_if<sanitizer::RenderedHTML>(&outcome))
        return pdfConversionDocumentRenderer::convertLoaded(LoadedDocument{rendered->text, rendered->layout},
                                                            temporaryPath, cancel);
    const auto& web = std::get<sanitizer::WebViewHTML>(outcome);
    pdfConversionHTMLWebViewRenderer::render(web.document, web.layout, temporaryPath, cancel);
    return std::nullopt;
}

std::optional<QString> renderSVGDocument(const PDFConversionInput& input, const QString& temporaryPath,
                                         const CancelToken& cancel)
{
    pdfConversionDocumentRenderer::renderSVG(input.sourceURL.toLocalFile(), temporaryPath, cancel);
    return std::nullopt;
}

} // namespace

void addHTMLAndSVGRenderers(DocumentConversionBackend& backend)
{
    backend.renderers.insert(PDFConversionType::html, renderHTML);
    backend.renderers.insert(PDFConversionType::svg, renderSVGDocument);
}

} // namespace tolvane
