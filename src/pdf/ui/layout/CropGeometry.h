#pragma once

#include "pdf/core/PdfDocument.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace tolvane::cropGeometry {

// Page-space rectangles are PDF points, y up (QRectF's top() is the lower edge); canvas rectangles are
// the canvas's points, y down, the page's displayed media box filling the canvas exactly.

// The eight handles of the crop rectangle, in drawing order.
enum class Handle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };
inline constexpr Handle allHandles[] = {Handle::topLeft,     Handle::top,    Handle::topRight,   Handle::right,
                                        Handle::bottomRight, Handle::bottom, Handle::bottomLeft, Handle::left};
// "top left", "top"…
QString spokenName(Handle handle);
QPointF anchorPoint(Handle handle, const QRectF& rect);

inline constexpr double handleDiameter = 14;
inline constexpr double handleHitSide = 26;
inline constexpr double minimumCanvasSide = 24;
inline constexpr double minimumCropSide = 50; // PDF points, checked by the sheet

// The displayed media box (the page's rotation applied), standardised.
QRectF displayedMediaBox(const PdfPageGeometry& page);
// The canvas size for the space offered: the displayed page fitted into the space less 32 (at least
// 240 × 280), times the zoom.
QSizeF fittedCanvasSize(const PdfPageGeometry& page, const QSizeF& offered, double zoom);
// A page-space rectangle on the canvas; empty for a page whose displayed box has no area.
QRectF canvasRect(const PdfPageGeometry& page, const QRectF& pdfRect, const QSizeF& canvasSize);
// A canvas rectangle back in page space, clamped into the media box (the crop box for an empty canvas).
QRectF pageRect(const PdfPageGeometry& page, const QRectF& canvasRect, const QSizeF& canvasSize);
// The rectangle moved by the drag's total translation, kept inside the canvas at its size.
QRectF moved(const QRectF& start, const QPointF& translation, const QSizeF& canvasSize);
// The rectangle with the handle's edges moved by the drag's total translation: never smaller than 24 × 24
// (the dragged edge stops), never outside the canvas (the opposite edge gives way).
QRectF resized(Handle handle, const QRectF& start, const QPointF& translation, const QSizeF& canvasSize);
// The handle whose 26 × 26 hit square holds the point (the last drawn wins), if any.
std::optional<Handle> handleAt(const QRectF& rect, const QPointF& point);
// Whether a standardised page-space rectangle is at least 50 × 50 and inside the media box.
bool isValidCrop(const QRectF& rect, const QRectF& mediaBox);

} // namespace tolvane::cropGeometry
