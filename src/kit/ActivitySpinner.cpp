/*
 * Paints a busy indicator as stepping spokes or a turning ring, driven by one endless animation
 * from 0 to 1. Showing the widget starts the animation and hiding it stops it. A phase shared by
 * all spinners can replace the animated one, and painting then reads that value instead.
 */
#include "kit/ActivitySpinner.h"

#include "kit/KitPaint.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace tolvane {

namespace {
constexpr int kSpokes = 12;
constexpr int kSpokeInterval = 80; // ms per step
constexpr int kRingTurn = 900; // ms per turn

std::optional<qreal>& fixedPhase()
{
    static std::optional<qreal> phase;
    return phase;
}
} // namespace

// Set this before the spinners are shown: showEvent checks it to decide whether to start, and
// nothing here requests a repaint.
void ActivitySpinner::setFixedPhaseForShots(std::optional<qreal> phase) { fixedPhase() = phase; }

ActivitySpinner::ActivitySpinner(const QColor& color, QWidget* parent) : ActivitySpinner(color, 16, parent) {}

ActivitySpinner::ActivitySpinner(const QColor& color, int side, QWidget* parent)
    : ActivitySpinner(Style::spokes, color, side, parent)
{}

ActivitySpinner::ActivitySpinner(Style style, const QColor& color, int side, QWidget* parent)
    : QWidget(parent), m_style(style), m_color(color), m_side(side), m_animation(new QVariantAnimation(this))
{
    setFixedSize(sizeHint());
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // One loop of spokes lasts 12 * 80 = 960 ms, so each step gets its 80 ms.
    m_animation->setDuration(style == Style::spokes ? kSpokes * kSpokeInterval : kRingTurn);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] {
        if (m_style == Style::ring) {
            update();
            return;
        }
        // The spokes move in whole steps: a repaint only when the brightest changes.
        const int step = int(phase() * kSpokes) % kSpokes;
        if (step != m_step) {
            m_step = step;
            update();
        }
    });
}

bool ActivitySpinner::isSpinning() const { return m_animation->state() == QAbstractAnimation::Running; }

qreal ActivitySpinner::phase() const { return fixedPhase().value_or(m_animation->currentValue().toReal()); }

void ActivitySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!fixedPhase())
        m_animation->start();
}

void ActivitySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_style == Style::spokes) {
        // With a fixed phase the step is worked out here, because m_step only follows the
        // animation. A phase of 0.5 gives step 6, and 1.0 wraps from 12 to 0.
        paintSpokes(painter, QRectF(rect()), m_color, fixedPhase() ? int(*fixedPhase() * kSpokes) % kSpokes : m_step);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(kit::withOpacity(m_color, 0.2), 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
    // negated phase turns the arc clockwise from the top: at 0.25 the start is -1440 + 1440 = 0,
    // three o'clock, with the 100 degrees trailing behind.
    painter.drawArc(ring, int(-phase() * 360 * 16) + 90 * 16, 100 * 16);
}

void ActivitySpinner::paintSpokes(QPainter& p, const QRectF& rect, const QColor& color, int step)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.center());
    const qreal r = std::min(rect.width(), rect.height()) / 2.0;
    // Spokes keep the 16-point spinner's weight at other sizes.
    const qreal stroke = 1.8 * std::max(1.0, r / 8.0);
    for (int i = 0; i < kSpokes; ++i) {
        // Steps since this spoke was brightest. C++ keeps the sign in %, hence the added kSpokes:
        // step 2 and spoke 5 give -3, then 9, and so an opacity of 0.25.
        const int age = ((step - i) % kSpokes + kSpokes) % kSpokes;
        p.save();
        p.rotate(i * 30.0);
        QColor c = color;
        // The floor of 0.15 only catches age 11, which would otherwise drop to about 0.08. This
        // replaces any alpha the colour came with.
        c.setAlphaF(std::max(0.15, 1.0 - age / 12.0));
        p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.95));
        p.restore();
    }
    p.restore();
}

} // namespace tolvane
