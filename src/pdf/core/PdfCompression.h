#pragma once

#include "pdf/core/PdfDocument.h"
#include "pdf/core/PdfOperationSupport.h"
#include "pdf/core/PdfPageRenderer.h"

#include <functional>

namespace tolvane {

// Called after each page with the pages done and the page count.
using PageProgress = std::function<void(int done, int total)>;

// Replaces every page with a JPEG picture of it (its media box, as displayed) at the level's resolution
// and quality, on a page of the displayed media-box size, and writes the result to `outputPath`.
// Text, links, annotations and the outline are not carried over. Throws damagedPDF for a document
// without pages or whose pages cannot be read for drawing, and compressionFailed when a page cannot be
// rendered or encoded, or nothing is written.
// A page whose images hold more pixels than a page may draw (kilobytes of deflated zeros can declare
// billions) is refused with damagedPDF before any page is drawn.
// Callers write through writeVerifiedPDF, so a failure leaves no file under the real name. Pages are
// drawn in parallel and written to the file in order as they come, so memory does not grow with the page
// count; a page too large for an image at the level's resolution is drawn at the largest resolution that
// fits and listed in the result. Cancellation is seen between pages and ends the drawing of the pages in
// flight.
QList<LoweredResolution> compressPDF(const PdfDocument& document, CompressionLevel level, const QString& outputPath,
                                     const CancelToken& cancel = {}, const PageProgress& progress = {});

} // namespace tolvane
