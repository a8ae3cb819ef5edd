/*
 * Stateless drawing helpers for the miniature pictures: text on one line, boxes, capsules,
 * switches, progress bars and icons, drawn with the caller's painter at coordinates the caller
 * works out. The text helpers leave their font and pen set on the painter, whereas the icon
 * helpers restore its state. The measuring functions share their arithmetic with the drawing ones,
 * so a layout can be computed before anything is painted.
 */
#include "onboarding/showcase/MiniPaint.h"

#include "kit/Icons.h"
#include "kit/KitPaint.h"
#include "onboarding/showcase/SymbolMark.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolvane::showcase {

qreal textWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

// `font` is taken by value, so shrinking it does not touch the caller's font.
void drawLine(QPainter& painter, const QRectF& rect, const QString& text, QFont font, const QColor& color,
              Qt::Alignment alignment, qreal minScale)
{
    qreal width = textWidth(font, text);
    if (width > rect.width() && minScale < 1.0) {
        // Shrinking needs a font sized in pixels: one sized in points reports -1 here and the loop
        // never runs. A 13-pixel font with a minScale of 0.85 may go down to int(11.05) = 11, so
        // 12 and then 11 are tried.
        const int size = font.pixelSize();
        const int smallest = std::max(1, int(size * minScale));
        for (int px = size - 1; px >= smallest && width > rect.width(); --px) {
            font.setPixelSize(px);
            width = textWidth(font, text);
        }
    }
    painter.setFont(font);
    painter.setPen(color);
    // Text that now fits comes back unchanged; only text still too wide at the smallest size gets
    // an ellipsis.
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
}

// Must stay the same sum as drawLabel's return value. A font height of 15 gives a 12 symbol, so a
// text 40 wide makes a label of 56.
qreal labelWidth(const QFont& font, const QString& text)
{
    const qreal glyph = QFontMetricsF(font).height() * 0.8;
    return glyph + 4 + textWidth(font, text);
}

qreal drawLabel(QPainter& painter, QPointF leftCentre, const QString& symbol, const QString& text, const QFont& font,
                const QColor& color)
{
    const qreal glyph = QFontMetricsF(font).height() * 0.8;
    drawSymbol(painter, QRectF(leftCentre.x(), leftCentre.y() - glyph / 2, glyph, glyph), symbol, color);
    const qreal w = textWidth(font, text);
    const qreal h = QFontMetricsF(font).height();
    painter.setFont(font);
    painter.setPen(color);
    // The box is 1 wider than the text as slack; the returned width leaves that out.
    painter.drawText(QRectF(leftCentre.x() + glyph + 4, leftCentre.y() - h / 2, w + 1, h),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return glyph + 4 + w;
}

void drawBox(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& stroke)
{
    const QPainterPath shape = kit::continuousRect(rect, radius);
    // A stroke with zero alpha, the default, means no outline at all, so the plain fill is enough.
    if (stroke.alpha() == 0)
        painter.fillPath(shape, fill);
    else
        kit::paintFramedShape(painter, shape, fill, stroke, 1);
}

void drawCapsule(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& stroke)
{
    const QPainterPath shape = kit::capsule(rect);
    if (stroke.alpha() == 0)
        painter.fillPath(shape, fill);
    else
        kit::paintFramedShape(painter, shape, fill, stroke, 1);
}

void drawSwitch(QPainter& painter, QPointF topLeft, bool isOn, const QColor& tint, const QColor& track,
                const QColor& knob)
{
    const QRectF body(topLeft, switchSize);
    painter.fillPath(kit::capsule(body), isOn ? tint : track);
    // The 12 knob keeps 2 clear all round: it spans 14 to 26 of the 28 width when on, and 2 to 14
    // when off.
    const QRectF knobRect(isOn ? body.right() - 14 : body.left() + 2, body.top() + 2, 12, 12);
    QPainterPath circle;
    circle.addEllipse(knobRect);
    painter.fillPath(circle, isOn ? knob : QColor(Qt::white));
}

// Fractions outside the range are pinned: for a width of 200, 0.25 gives 50, 1.3 gives 200 and -1
// gives 0.
qreal progressFillWidth(qreal width, qreal fraction) { return width * std::clamp(fraction, 0.0, 1.0); }

void drawProgress(QPainter& painter, const QRectF& rect, qreal fraction, const Colors& colors)
{
    painter.fillPath(kit::capsule(rect), kit::withOpacity(colors.track, 0.6));
    const qreal fill = progressFillWidth(rect.width(), fraction);
    if (fill > 0)
        painter.fillPath(kit::capsule(QRectF(rect.topLeft(), QSizeF(fill, rect.height()))), colors.navy);
}

void drawIconTile(QPainter& painter, const QRectF& tile, const QString& symbol, const std::optional<QString>& asset,
                  const QColor& tint, qreal iconSize)
{
    const QRectF icon(tile.center() - QPointF(iconSize / 2, iconSize / 2), QSizeF(iconSize, iconSize));
    // Saved and restored so that the smooth-scaling hint does not stay on for the caller's later
    // drawing.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    TolvaneIconImage::paint(painter, icon, asset, symbol, tint);
    painter.restore();
}

void drawSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& tint)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintSymbol(painter, rect, symbol, tint);
    painter.restore();
}

} // namespace tolvane::showcase
