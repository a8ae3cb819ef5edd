#pragma once

#include "pdf/core/PdfDocument.h"
#include "pdf/core/PdfOperationSupport.h"

#include <QPainter>
#include <QRectF>
#include <functional>

namespace tolvane {

// Draws on top of one redrawn page. The painter works in points on the upright page, origin at its top
// left corner (y down), within `pageRect` = (0, 0, width, height) of the page as displayed.
using PageOverlayDrawer = std::function<void(int pageIndex, QPainter& painter, const QRectF& pageRect)>;

// Redraws every page upright into a new file: the page (annotation appearances flattened) becomes a
// form XObject placed with its rotation on a page of its displayed media-box size, keeping its visible
// area as crop box; the drawer's overlay goes on top. A page drawn by several content streams keeps them
// as its own content streams instead, as stored, turned upright and clipped to the media box by streams
// around them (never decoded, however large they inflate). Fields and notes that have no appearance to
// flatten (the viewer draws them) stay annotations, moved with their page. Nothing is rasterised. Checks
// cancellation before each page and while the file is written. Throws damagedPDF for a document without
// pages, `unknown` when the file cannot be written. A document handed over by a caller that keeps no other
// copy (std::move) is flattened on its own model; otherwise on a working copy beside it.
void writeRedrawnPDF(PdfDocument document, const QString& outputPath, const PageOverlayDrawer& drawer,
                     const CancelToken& cancel = {});

// writeRedrawnPDF with each page keeping only its media box as box (as the page numbers do): overlays may
// use the whole page.
void writeMediaBoxRedrawnPDF(PdfDocument document, const QString& outputPath, const PageOverlayDrawer& drawer,
                             const CancelToken& cancel = {});

// Page numbers (index + firstNumber), each page keeping only its media box as box, in the UI font at 11 points, medium,
// black at 72 % opacity, 24 points from the edges at the chosen corner. Checks cancellation as the redraw does.
void writePageNumberedPDF(PdfDocument document, VaraVadidEdodCorner corner, int firstNumber, const QString& outputPath,
                          const CancelToken& cancel = {});

// Each page's annotations with an appearance become part of its content, as qpdf's
// QPDFPageDocumentHelper::flattenAnnotations makes them (the same resource names and content; the stream
// that saves the state before a page's own content is one object for all pages), a page at a time: the
// cancel is seen between pages. Hidden and invisible annotations go; widgets stay annotations while
// the form asks viewers to draw them (/NeedAppearances), else the form goes.
void flattenAnnotations(QPDF& document, const CancelToken& cancel);

} // namespace tolvane
