/*
 * Draws a named, tinted symbol from the catalogue, either with a caller's painter or through a
 * fixed-size widget whose set() stores the values, resizes the widget and schedules a repaint.
 */
#include "onboarding/showcase/SymbolMark.h"

#include "kit/KitPaint.h"
#include "platform/SymbolCatalog.h"

#include <QPainter>

#include <cmath>

namespace tolvane::showcase {

void paintSymbol(QPainter& painter, const QRectF& rect, const QString& name, const QColor& tint)
{
    const qreal ratio = kit::pixelRatio(painter);
    const QSize pixels(int(std::ceil(rect.width())), int(std::ceil(rect.height())));
    painter.drawPixmap(rect, SymbolCatalog::pixmap(name, pixels, tint, ratio), QRectF());
}

SymbolMark::SymbolMark(const QString& name, qreal size, const QColor& tint, QWidget* parent) : QWidget(parent)
{
    set(name, size, tint);
}

void SymbolMark::set(const QString& name, qreal size, const QColor& tint)
{
    m_name = name;
    m_size = size;
    m_tint = tint;
    // Rounding up and adding 2 leaves the margin that paintEvent relies on when it draws from (1,
    // 1): size 15.5 gives 16 + 2 = 18.
    const int edge = int(std::ceil(size)) + 2;
    setFixedSize(edge, edge);
    update();
}

void SymbolMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintSymbol(painter, QRectF(1, 1, m_size, m_size), m_name, m_tint);
}

} // namespace tolvane::showcase
