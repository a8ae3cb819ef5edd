#pragma once

// HTML and SVG in Convert to PDF: the HTML loader with its second try through a local iframe, and the
// backend renderers of both types.

#include "pdf/conversion/HtmlSanitizer.h"
#include "pdf/core/ConvertToPDF.h"

namespace tolvane {

namespace pdfConversionDocumentRenderer {
// The sanitiser's outcome for the file; when it fails (not by cancellation), the outcome for the
// document's largest local iframe target, else the first failure unchanged.
pdfConversionHTMLSanitizer::HTMLRenderOutcome loadHTML(const QString& path, const CancelToken& cancel = {});
} // namespace pdfConversionDocumentRenderer

// Adds the html and svg renderers to the backend.
void addHTMLAndSVGRenderers(DocumentConversionBackend& backend);

} // namespace tolvane
