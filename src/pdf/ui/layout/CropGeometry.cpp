/*
 * Maps crop rectangles between PDF page space and the crop canvas, and works out what a drag does
 * to them. The functions keep no state: canvasRect places a page rectangle on the canvas, handleAt
 * picks the handle under a point, moved and resized change the rectangle in canvas points, and
 * pageRect takes the result back to the page. Both mappings scale through displayedMediaBox, so a
 * round trip holds only when both get the same canvas size. isValidCrop works in page space and
 * judges the stored result, not the drag.
 */
#include "pdf/ui/layout/CropGeometry.h"

#include "pdf/core/PdfPageGeometryMapping.h"

#include <QCoreApplication>
#include <algorithm>

namespace tolvane::cropGeometry {

QString spokenName(Handle handle)
{
    // The strings are looked up under the context "FMWCropPageCanvas"; with another context or
    // source text the existing translations are no longer found.
    switch (handle) {
    case Handle::topLeft:
        return QCoreApplication::translate("FMWCropPageCanvas", "top left");
    case Handle::top:
        return QCoreApplication::translate("FMWCropPageCanvas", "top");
    case Handle::topRight:
        return QCoreApplication::translate("FMWCropPageCanvas", "top right");
    case Handle::right:
        return QCoreApplication::translate("FMWCropPageCanvas", "right");
    case Handle::bottomRight:
        return QCoreApplication::translate("FMWCropPageCanvas", "bottom right");
    case Handle::bottom:
        return QCoreApplication::translate("FMWCropPageCanvas", "bottom");
    case Handle::bottomLeft:
        return QCoreApplication::translate("FMWCropPageCanvas", "bottom left");
    case Handle::left:
        return QCoreApplication::translate("FMWCropPageCanvas", "left");
    }
    return {};
}

QPointF anchorPoint(Handle handle, const QRectF& r)
{
    const double midX = r.center().x();
    const double midY = r.center().y();
    switch (handle) {
    case Handle::topLeft:
        return {r.left(), r.top()};
    case Handle::top:
        return {midX, r.top()};
    case Handle::topRight:
        return {r.right(), r.top()};
    case Handle::right:
        return {r.right(), midY};
    case Handle::bottomRight:
        return {r.right(), r.bottom()};
    case Handle::bottom:
        return {midX, r.bottom()};
    case Handle::bottomLeft:
        return {r.left(), r.bottom()};
    case Handle::left:
        return {r.left(), midY};
    }
    return {};
}

QRectF displayedMediaBox(const PdfPageGeometry& page)
{
    return pageBoxTransform(page, PdfDisplayBox::media).mapRect(page.mediaBox).normalized();
}

QSizeF fittedCanvasSize(const PdfPageGeometry& page, const QSizeF& offered, double zoom)
{
    const QRectF d = displayedMediaBox(page);
    // The floors can make the canvas larger than the space: an offer of 200 × 200 still gives 240
    // × 280.
    const QSizeF available(std::max(offered.width() - 32, 240.0), std::max(offered.height() - 32, 280.0));
    QSizeF fitted = available;
    if (d.width() > 0 && d.height() > 0) {
        // The smaller ratio keeps the whole page in view. A 612 × 792 page offered 644 × 428 has
        // 612 × 396 available, so the scale is min(1, 0.5) and the canvas 306 × 396 before the
        // zoom. A page without area skips this and takes the available size, which avoids a
        // division by zero.
        const double s = std::min(available.width() / d.width(), available.height() / d.height());
        fitted = QSizeF(d.width() * s, d.height() * s);
    }
    return fitted * zoom;
}

QRectF canvasRect(const PdfPageGeometry& page, const QRectF& pdfRect, const QSizeF& canvasSize)
{
    const QRectF d = displayedMediaBox(page);
    if (d.width() <= 0 || d.height() <= 0)
        return {};
    const QRectF p = pageBoxTransform(page, PdfDisplayBox::media).mapRect(pdfRect.normalized()).normalized();
    const double sx = canvasSize.width() / d.width();
    const double sy = canvasSize.height() / d.height();
    // The y axis turns over here: p.top() is the lower edge in page space, so its distance and the
    // height are both taken from the canvas bottom. With a box 200 high on a canvas 400 high, a
    // rectangle at y 20, height 50, starts at 400 - 40 - 100 = 260.
    return QRectF((p.left() - d.left()) * sx, canvasSize.height() - (p.top() - d.top()) * sy - p.height() * sy,
                  p.width() * sx, p.height() * sy)
        .normalized();
}

QRectF pageRect(const PdfPageGeometry& page, const QRectF& live, const QSizeF& canvasSize)
{
    // An empty canvas would make the two factors below divide by zero.
    if (canvasSize.width() <= 0 || canvasSize.height() <= 0)
        return page.cropBox;
    const QRectF d = displayedMediaBox(page);
    const double kx = d.width() / canvasSize.width();
    const double ky = d.height() / canvasSize.height();
    // Reverses canvasRect: the canvas bottom edge becomes the smaller page y. In the same example
    // the bottom is 360, so y is (400 - 360) × 0.5 = 20 again.
    const QRectF displayed(d.left() + live.left() * kx, d.top() + (canvasSize.height() - live.bottom()) * ky,
                           live.width() * kx, live.height() * ky);
    const QRectF back = pageBoxTransform(page, PdfDisplayBox::media).inverted().mapRect(displayed).normalized();
    return clampRect(back, page.mediaBox);
}

QRectF moved(const QRectF& start, const QPointF& translation, const QSizeF& canvasSize)
{
    return clampRect(start.translated(translation), QRectF(QPointF(0, 0), canvasSize));
}

QRectF resized(Handle handle, const QRectF& start, const QPointF& t, const QSizeF& canvasSize)
{
    double minX = start.left(), minY = start.top(), maxX = start.right(), maxY = start.bottom();
    // A corner handle counts for two edges and so follows both axes; a side handle ignores the
    // drag's other axis.
    const bool leftEdge = handle == Handle::topLeft || handle == Handle::bottomLeft || handle == Handle::left;
    const bool rightEdge = handle == Handle::topRight || handle == Handle::right || handle == Handle::bottomRight;
    const bool topEdge = handle == Handle::topLeft || handle == Handle::top || handle == Handle::topRight;
    const bool bottomEdge = handle == Handle::bottomRight || handle == Handle::bottom || handle == Handle::bottomLeft;
    if (leftEdge)
        minX += t.x();
    if (rightEdge)
        maxX += t.x();
    if (topEdge)
        minY += t.y();
    if (bottomEdge)
        maxY += t.y();
    // Also catches an edge dragged past its opposite, where the width is negative. With x from 100
    // to 200, the left handle dragged by 90 or by 150 stops at 200 - 24 = 176.
    if (maxX - minX < minimumCanvasSide) {
        if (leftEdge)
            minX = maxX - minimumCanvasSide;
        else
            maxX = minX + minimumCanvasSide;
    }
    if (maxY - minY < minimumCanvasSide) {
        if (topEdge)
            minY = maxY - minimumCanvasSide;
        else
            maxY = minY + minimumCanvasSide;
    }
    return clampRect(QRectF(minX, minY, maxX - minX, maxY - minY).normalized(), QRectF(QPointF(0, 0), canvasSize));
}

std::optional<Handle> handleAt(const QRectF& rect, const QPointF& point)
{
    std::optional<Handle> hit;
    // The loop has no early exit, so a later handle replaces an earlier one where the squares
    // overlap. On a rectangle 20 wide and 100 high, the point 5 right of the top left corner lies
    // in both the topLeft and top squares and gives top.
    for (Handle handle : allHandles) {
        const QPointF anchor = anchorPoint(handle, rect);
        const QRectF square(anchor.x() - handleHitSide / 2, anchor.y() - handleHitSide / 2, handleHitSide,
                            handleHitSide);
        if (square.contains(point))
            hit = handle;
    }
    return hit;
}

bool isValidCrop(const QRectF& rect, const QRectF& mediaBox)
{
    // Only the crop is normalised, so the media box must come in standard form. The limits are
    // inclusive: a crop of exactly 50 × 50 flush with the media box passes, while a media box
    // narrower than 50 has no valid crop at all.
    const QRectF r = rect.normalized();
    return r.width() >= minimumCropSide && r.height() >= minimumCropSide && r.left() >= mediaBox.left()
        && r.right() <= mediaBox.right() && r.top() >= mediaBox.top() && r.bottom() <= mediaBox.bottom();
}

} // namespace tolvane::cropGeometry
