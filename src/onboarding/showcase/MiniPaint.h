#pragma once

#include "onboarding/showcase/ShowcaseColors.h"

#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace tolvane::showcase {

qreal textWidth(const QFont& font, const QString& text);
// One line of text in `rect`: shrunk down to `minScale` of its size when too wide, then cut short.
void drawLine(QPainter& painter, const QRectF& rect, const QString& text, QFont font, const QColor& color,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, qreal minScale = 1.0);
// A label: `symbol` at the font's height before the text, 4 apart; returns its width.
qreal labelWidth(const QFont& font, const QString& text);
qreal drawLabel(QPainter& painter, QPointF leftCentre, const QString& symbol, const QString& text, const QFont& font,
                const QColor& color);
// A rounded box filled with `fill` and outlined inside with a 1-point `stroke` (none when transparent).
void drawBox(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
             const QColor& stroke = Qt::transparent);
void drawCapsule(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& stroke = Qt::transparent);
// The 28 by 16 switch: a capsule in `tint` (on) or `track` (off) and a 12-point knob, `knob` when on and white
// when off, at the trailing (on) or leading end.
void drawSwitch(QPainter& painter, QPointF topLeft, bool isOn, const QColor& tint, const QColor& track,
                const QColor& knob);
inline constexpr QSizeF switchSize{28, 16};
// The filled width of a progress capsule `width` wide at `fraction` (clamped to 0…1).
qreal progressFillWidth(qreal width, qreal fraction);
// The 6-high progress capsule: the track at 0.6 and the navy fill.
void drawProgress(QPainter& painter, const QRectF& rect, qreal fraction, const Colors& colors);
// An icon tile: the asset, else the symbol in `tint`, `iconSize` square, centred in `tile`.
void drawIconTile(QPainter& painter, const QRectF& tile, const QString& symbol, const std::optional<QString>& asset,
                  const QColor& tint, qreal iconSize);
void drawSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& tint);

} // namespace tolvane::showcase
