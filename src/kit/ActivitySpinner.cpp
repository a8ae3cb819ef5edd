#include "kit/ActivitySpinner.h"

#include <QPainter>
#include <QTimer>

namespace tolvane {

ActivitySpinner::ActivitySpinner(const QColor& color, QWidget* parent) : ActivitySpinner(color, 16, parent) {}

ActivitySpinner::ActivitySpinner(const QColor& color, int side, QWidget* parent)
    : QWidget(parent), m_color(color), m_side(side), m_timer(new QTimer(this))
{
    setFixedSize(sizeHint());
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

bool ActivitySpinner::isSpinning() const { return m_timer->isActive(); }

void ActivitySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void ActivitySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintSpokes(p, QRectF(rect()), m_color, m_step);
}

void ActivitySpinner::paintSpokes(QPainter& p, const QRectF& rect, const QColor& color, int step)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.center());
    const qreal r = std::min(rect.width(), rect.height()) / 2.0;
    // Spokes keep the 16-point spinner's weight at other sizes.
    const qreal stroke = 1.8 * std::max(1.0, r / 8.0);
    for (int i = 0; i < 12; ++i) {
        const int age = ((step - i) % 12 + 12) % 12;
        p.save();
        p.rotate(i * 30.0);
        QColor c = color;
        c.setAlphaF(std::max(0.15, 1.0 - age / 12.0));
        p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.95));
        p.restore();
    }
    p.restore();
}

} // namespace tolvane
