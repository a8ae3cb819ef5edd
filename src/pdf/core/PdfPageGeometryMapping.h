#pragma once

#include "pdf/core/PdfDocument.h"

#include <QRectF>
#include <QTransform>

namespace tolvane {

// The page box an editor works against: the crop tool uses the media box, the watermark sheet the crop
// box (clipped to the media box, as the page redraw shows it).
enum class PdfDisplayBox { media, crop };

// Rectangles here are in PDF points with y growing upwards: QRectF's top() is the lower edge.

// The box's rectangle in page space: the media box, or the crop box clipped to it (empty when the two do
// not meet).
QRectF pageBoxBounds(const PdfPageGeometry& page, PdfDisplayBox box);
// The matrix that takes the box into its displayed orientation (the page's rotation applied), with the
// displayed box at the origin: the page redraw's displayTransform() for either box.
QTransform pageBoxTransform(const PdfPageGeometry& page, PdfDisplayBox box);

// The rectangle inside `bounds`: its size cut down to the bounds' first, then its origin moved in, each
// axis on its own. The rectangle is standardised first (negative sizes turned round).
QRectF clampRect(const QRectF& rect, const QRectF& bounds);
// The rectangle with one component (0 x, 1 y, 2 width, 3 height) replaced by `value`, then clamped into
// `bounds`: what the rectangle fields write when one of their numbers is committed.
QRectF withRectComponent(QRectF rect, int component, double value, const QRectF& bounds);
// A page-space rectangle as fractions of the displayed box (from its lower left corner, not clamped);
// (0, 0, 1, 1) when the box has no width or height.
QRectF pageRectToNormalized(const PdfPageGeometry& page, PdfDisplayBox box, const QRectF& rect);
// Fractions of the displayed box back to a page-space rectangle, clamped into the box.
QRectF normalizedRectToPage(const PdfPageGeometry& page, PdfDisplayBox box, const QRectF& rect);

} // namespace tolvane
