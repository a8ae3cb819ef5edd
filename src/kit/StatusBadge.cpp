/*
 * Sizes and paints a capsule label from a text, an optional symbol and a style. The constructor
 * and `set` turn the style's font size into the widget's font, and both `sizeHint` and
 * `paintEvent` measure with that font. Later changes of text or tint go through `set`, which
 * refreshes the font, the accessible name, the layout and the picture together.
 */
#include "kit/StatusBadge.h"

#include "kit/Icons.h"
#include "kit/KitPaint.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace tolvane {

namespace {
constexpr qreal kSymbolSide = 10;
constexpr qreal kSymbolGap = 5;
} // namespace

StatusBadge::Style StatusBadge::tinted(const QColor& tint)
{
    return {11, tint, kit::withOpacity(tint, 0.10), kit::withOpacity(tint, 0.18), 10, 4, true};
}

StatusBadge::Style StatusBadge::chip()
{
    return {10, palette::textSecondary(), palette::softSurface(), std::nullopt, 8, 5, false};
}

StatusBadge::StatusBadge(const QString& text, const std::optional<QString>& icon, Style style, QWidget* parent)
    : QWidget(parent), m_text(text), m_icon(icon), m_style(std::move(style))
{
    setFont(fonts::ui(m_style.fontSize, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

StatusBadge::StatusBadge(const QString& text, const QColor& tint, QWidget* parent)
    : StatusBadge(text, std::nullopt, tinted(tint), parent)
{}

void StatusBadge::setText(const QString& text) { set(text, m_style); }

void StatusBadge::set(const QString& text, Style style)
{
    // Setting the same text and style again costs no relayout or repaint.
    if (text == m_text && style == m_style)
        return;
    m_text = text;
    m_style = std::move(style);
    setFont(fonts::ui(m_style.fontSize, QFont::DemiBold));
    setAccessibleName(text);
    updateGeometry();
    update();
}

// The width is the text plus both side paddings, and the symbol's slot when there is one: a chip
// with a symbol and a text 40 wide gives 40 + 2 × 8 + 10 + 5 = 71. Fractions round up so the last
// glyph keeps its room.
QSize StatusBadge::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal width = metrics.horizontalAdvance(m_text) + 2 * m_style.horizontalPadding;
    if (m_icon)
        width += kSymbolSide + kSymbolGap;
    return {int(std::ceil(width)), int(std::ceil(metrics.height())) + 2 * m_style.verticalPadding};
}

void StatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = kit::capsule(QRectF(rect()));
    if (m_style.stroke)
        kit::paintFramedShape(painter, shape, m_style.fill, *m_style.stroke);
    else
        painter.fillPath(shape, m_style.fill);
    painter.setPen(m_style.text);
    painter.setFont(font());
    if (m_style.centred) {
        painter.drawText(QRectF(rect()), Qt::AlignCenter, m_text);
        return;
    }
    const QFontMetricsF metrics(font());
    qreal x = m_style.horizontalPadding;
    if (m_icon) {
        TolvaneIconImage::paint(painter, QRectF(x, (height() - kSymbolSide) / 2.0, kSymbolSide, kSymbolSide),
                                std::nullopt, *m_icon, m_style.text);
        x += kSymbolSide + kSymbolGap;
    }
    // Drawing at a point places the baseline there, so the ascent is added to the top of the
    // vertically centred line.
    painter.drawText(QPointF(x, (height() - metrics.height()) / 2 + metrics.ascent()), m_text);
}

} // namespace tolvane
