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
// A page that asks for more than a page may draw (refusePagesTooCostlyToDraw) is refused with damagedPDF
// before any page is drawn.
// Callers write through writeVerifiedPDF, so a failure leaves no file under the real name. Pages are
// drawn in parallel and written to the file in order as they come, so memory does not grow with the page
// count; a page too large for an image at the level's resolution is drawn at the largest resolution that
// fits and listed in the result. Cancellation is seen between pages and ends the drawing of the pages in
// flight.
// Refuses with damagedPDF a document one of whose `pages` (all when empty) asks for more than a page may draw:
// images of more pixels than a page can take, or content (with the forms it draws) that inflates beyond a
// budget of drawing instructions. A few kilobytes of deflated zeros can declare billions of pixels or
// gigabytes of content, which would keep a renderer busy for minutes. Sees `cancel` between pages.
void refusePagesTooCostlyToDraw(const PdfDocument& document, const QList<int>& pages, const CancelToken& cancel = {});

QList<LoweredResolution> compressPDF(const PdfDocument& document, CompressionLevel level, const QString& outputPath,
                                     const CancelToken& cancel = {}, const PageProgress& progress = {});

} // namespace tolvane
