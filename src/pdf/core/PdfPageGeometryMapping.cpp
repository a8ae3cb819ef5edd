/*
 * Converts rectangles between page space and fractions of the displayed box, and keeps edited
 * rectangles inside their bounds. Both conversions use the same box bounds and transform, so one
 * undoes the other, except that the way back to the page also clamps.
 */
#include "pdf/core/PdfPageGeometryMapping.h"

#include <algorithm>

namespace tolvane {

QRectF pageBoxBounds(const PdfPageGeometry& page, PdfDisplayBox box)
{
    const QRectF media = page.mediaBox.normalized();
    if (box == PdfDisplayBox::media)
        return media;
    const QRectF crop = page.cropBox.normalized();
    const double left = std::max(crop.left(), media.left());
    const double bottom = std::max(crop.top(), media.top());
    const double right = std::min(crop.right(), media.right());
    const double top = std::min(crop.bottom(), media.bottom());
    // Boxes that only touch pass this test and give a zero width or height below. With media x 0
    // to 600 and crop x 700 to 800, left is 700 and right 600, so the result is empty.
    if (right < left || top < bottom)
        return QRectF(left, bottom, 0, 0);
    return QRectF(QPointF(left, bottom), QPointF(right, top));
}

QTransform pageBoxTransform(const PdfPageGeometry& page, PdfDisplayBox box)
{
    PdfPageGeometry boxed = page;
    boxed.mediaBox = pageBoxBounds(page, box);
    return boxed.displayTransform();
}

QRectF clampRect(const QRectF& rect, const QRectF& bounds)
{
    const QRectF r = rect.normalized();
    // The size is cut first, so that moving the origin back from the far edge cannot push it past
    // the near one. In bounds 0 to 100, x 80 with width 50 becomes x 50, while width 300 becomes
    // 100 at x 0.
    const double width = std::min(std::max(r.width(), 0.0), bounds.width());
    const double height = std::min(std::max(r.height(), 0.0), bounds.height());
    double x = std::max(r.left(), bounds.left());
    if (bounds.right() - width < x)
        x = bounds.right() - width;
    double y = std::max(r.top(), bounds.top());
    if (bounds.bottom() - height < y)
        y = bounds.bottom() - height;
    return QRectF(x, y, width, height);
}

QRectF withRectComponent(QRectF rect, int component, double value, const QRectF& bounds)
{
    switch (component) {
    case 0:
        // Moving keeps the width, where setLeft would hold the right edge and resize.
        rect.moveLeft(value);
        break;
    case 1:
        rect.moveTop(value);
        break;
    case 2:
        rect.setWidth(value);
        break;
    default:
        rect.setHeight(value);
        break;
    }
    return clampRect(rect, bounds);
}

namespace {

// The displayed box: the box taken through its transform, standardised.
QRectF displayedBox(const PdfPageGeometry& page, PdfDisplayBox box, const QTransform& transform)
{
    return transform.mapRect(pageBoxBounds(page, box)).normalized();
}

} // namespace

QRectF pageRectToNormalized(const PdfPageGeometry& page, PdfDisplayBox box, const QRectF& rect)
{
    const QTransform transform = pageBoxTransform(page, box);
    const QRectF d = displayedBox(page, box, transform);
    const QRectF r = transform.mapRect(rect.normalized()).normalized();
    // Written as a negation so that NaN sizes also take this way out before the divisions.
    if (!(d.width() > 0 && d.height() > 0))
        return QRectF(0, 0, 1, 1);
    return QRectF((r.left() - d.left()) / d.width(), (r.top() - d.top()) / d.height(), r.width() / d.width(),
                  r.height() / d.height());
}

QRectF normalizedRectToPage(const PdfPageGeometry& page, PdfDisplayBox box, const QRectF& rect)
{
    const QTransform transform = pageBoxTransform(page, box);
    const QRectF d = displayedBox(page, box, transform);
    const QRectF n = rect.normalized();
    const QRectF s(d.left() + n.left() * d.width(), d.top() + n.top() * d.height(), n.width() * d.width(),
                   n.height() * d.height());
    // Fractions that reach past the box are pulled back by the clamp: unrotated and 600 wide, x
    // 0.75 with width 0.5 gives 450 to 750, then 300 to 600.
    const QRectF p = transform.inverted().mapRect(s).normalized();
    return clampRect(p, pageBoxBounds(page, box));
}

} // namespace tolvane
