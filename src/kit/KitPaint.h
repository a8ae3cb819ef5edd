#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QHBoxLayout;
class QLayout;
class QPainter;
class QVBoxLayout;
class QWidget;

namespace tolvane::kit {

// Device pixels per point where `painter` draws (also through QWidget::render into a high-density pixmap).
qreal pixelRatio(const QPainter& painter);

// `color` with its alpha multiplied by `opacity` ("24304A at 0.18").
QColor withOpacity(const QColor& color, qreal opacity);

// A rounded rectangle with continuous (smooth) corners: each corner eases into its edges over about
// 1.53 × radius. When the rectangle is too small for that, plain circular corners are used; a radius of
// half the short side gives a capsule.
QPainterPath continuousRect(const QRectF& rect, qreal radius);
QPainterPath capsule(const QRectF& rect);

// A soft shadow of `shape`: the shape filled with `color`, blurred (Gaussian, standard deviation
// `radius` / 2) and moved by `offset`. Painted by hand because a graphics effect holds only one shadow.
void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, qreal radius, QPointF offset);

// The shape stroked with a line of `width` centred on its edge.
void strokeShape(QPainter& painter, const QPainterPath& shape, const QColor& color, qreal width);

// Clipped to `shape`: the shape filled, then stroked with a `width` line (half of which the clip keeps).
void paintFramedShape(QPainter& painter, const QPainterPath& shape, const QColor& fill, const QColor& stroke,
                      qreal width = 1);

// Paints `widget` as a continuous-corner box of `radius`: filled, and framed by a 1-point line. The box sits
// `inset` inside the widget's edges (0.5 puts the whole line inside; 0 keeps only its inner half).
void paintBox(QWidget* widget, qreal radius, const QColor& fill, const QColor& stroke, qreal inset = 0.5);

// Containers hold the caller's content in an area widget: one widget, or a layout without margins.
void setAreaContent(QWidget* area, QWidget* content);
void setAreaLayout(QWidget* area, QLayout* layout);

// A vertical or horizontal layout without margins, its items `spacing` apart; set on `owner` when given.
QVBoxLayout* column(int spacing, QWidget* owner = nullptr);
QHBoxLayout* row(int spacing, QWidget* owner = nullptr);
// The layouts from `widget` up to its window forget the sizes they measured: before a page is first shown Qt
// does not tell them when a piece comes, goes or changes, and they would keep the old room.
void relayoutFrom(QWidget* widget);

// The keyboard-focus ring: a 2-point line just inside `rect`, following its corners.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color);

// Saturation of a whole image scaled towards its luminance (1 keeps it, 0 makes it grey).
void scaleSaturation(QImage& image, qreal saturation);

} // namespace tolvane::kit
