/*
 * Draws an on/off switch and slides its knob along a damped-spring curve. A state change reaches
 * animateTo, which runs one animation from the knob's present place to the new end; each tick
 * stores m_position and repaints. paintInto turns that position into pixels for two widgets: the
 * switch, and a halo widget on an ancestor that shows just what falls outside the switch's
 * rectangle. The two have to be repainted together, which is why update() goes with updateHalo().
 * syncHalo keeps the halo's parent, place and visibility in step as the switch or the widgets
 * around it move.
 */
#include "kit/MacToggle.h"

#include "kit/KitPaint.h"
#include "platform/Palette.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace tolvane {

// The closed-form response of a damped spring released at rest. With the default values it passes
// 1, peaks near 1.008 and falls back.
qreal SpringAnimation::valueAt(qreal seconds) const
{
    if (seconds <= 0)
        return 0;
    // The floor keeps the division finite for a response of 0.
    const qreal omega = 2 * M_PI / std::max(response, 0.001);
    const qreal zeta = std::max(dampingFraction, 0.0);
    // From 1 upwards the critically damped formula is used, so a fraction of 1.5 moves exactly
    // like 1. This also keeps the square root and the division by omegaD below away from zero and
    // negative values.
    if (zeta >= 1) {
        return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
    }
    const qreal omegaD = omega * std::sqrt(1 - zeta * zeta);
    const qreal decay = std::exp(-zeta * omega * seconds);
    return 1 - decay * (std::cos(omegaD * seconds) + zeta * omega / omegaD * std::sin(omegaD * seconds));
}

qreal SpringAnimation::settleTime() const
{
    const qreal omega = 2 * M_PI / std::max(response, 0.001);
    // The lower bound keeps the time finite for an undamped spring, which would never come to
    // rest.
    const qreal zeta = std::clamp(dampingFraction, 0.05, 1.0);
    // The envelope exp(-zeta * omega * t) falls to 1/1000 at ln(1000) / (zeta * omega): with the
    // defaults 6.908 / (0.84 * 12.08), about 0.68 s. Critical damping decays with an extra factor
    // 1 + omega * t, so one more response is added.
    return std::log(1000.0) / (zeta * omega) + (zeta >= 1 ? response : 0);
}

namespace {

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    auto lerp = [t](float x, float y) { return x + float(t) * (y - x); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

// What differs between the off and on tracks: the two gradient ends, the outline, the opacity of
// the white inner highlight, and the shadow. Each is a colour or a number, so blend can compute
// the looks in between.
struct TrackLook {
    QColor first;
    QColor second;
    QColor border;
    qreal highlight;
    QColor shadow;
    qreal shadowRadius;
};

TrackLook trackLook(bool on, bool onDark)
{
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    if (!onDark) {
        if (on)
            return {kit::withOpacity(palette::navy(), 0.92), palette::navy(),
                    kit::withOpacity(white, 0.28),           0.40,
                    kit::withOpacity(palette::navy(), 0.18), 9};
        // The outline carries the off switch's contrast against a white or cream page (over 3:1).
        return {white, palette::switchOffTrack(), palette::textTertiary(), 0.78, kit::withOpacity(black, 0.045), 5};
    }
    if (on)
        return {palette::butter(),
                kit::withOpacity(palette::butter(), 0.90),
                kit::withOpacity(palette::butter(), 0.55),
                0.16,
                kit::withOpacity(palette::butter(), 0.32),
                9};
    return {kit::withOpacity(white, 0.18), kit::withOpacity(white, 0.10),
            kit::withOpacity(white, 0.32), 0.34,
            kit::withOpacity(black, 0.22), 5};
}

// Halfway on a light surface the highlight is 0.78 + 0.5 * (0.40 - 0.78) = 0.59 and the shadow
// radius 5 + 0.5 * (9 - 5) = 7.
TrackLook blend(const TrackLook& off, const TrackLook& on, qreal t)
{
    return {mix(off.first, on.first, t),   mix(off.second, on.second, t),
            mix(off.border, on.border, t), off.highlight + t * (on.highlight - off.highlight),
            mix(off.shadow, on.shadow, t), off.shadowRadius + t * (on.shadowRadius - off.shadowRadius)};
}

// Room around the track for what spills out of it: shadows and the focus ring.
constexpr int kHaloMargin = 14;

} // namespace

// Layers go on from back to front: track shadow, gradient, highlight, outline, then the knob with
// its own shadows. The shadows reach beyond `track`, so they are cut unless the painter has room
// around it.
void MacToggle::paintBody(QPainter& painter, const QRectF& track, qreal position, bool onDark, bool enabled)
{
    // The colours follow an overshoot at most 5 percent past either end; the knob below uses the
    // raw position.
    const qreal t = std::clamp(position, -0.05, 1.05);
    const TrackLook look = blend(trackLook(false, onDark), trackLook(true, onDark), t);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    const QPainterPath shape = kit::capsule(track);
    kit::paintShadow(painter, shape, look.shadow, look.shadowRadius, QPointF(0, 2));
    QLinearGradient fill(track.topLeft(), track.bottomRight());
    fill.setColorAt(0, look.first);
    fill.setColorAt(1, look.second);
    painter.fillPath(shape, fill);
    // The highlight lies just inside the outline; the outline covers the track's outermost pixels whole.
    painter.save();
    // Screen lightens what is beneath it. The inner save and restore end this mode before the
    // outline is drawn.
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    kit::strokeShape(painter, kit::capsule(track.adjusted(1.5, 1.5, -1.5, -1.5)),
                     kit::withOpacity(Qt::white, look.highlight), 1);
    painter.restore();
    kit::strokeShape(painter, kit::capsule(track.adjusted(0.5, 0.5, -0.5, -0.5)), look.border, 1);

    const qreal k = MacToggleStyle::knobSize;
    // Maps 0…1 to -10…+10 points around the centre: knobTravel is (46 - 20) / 2 - 3 = 10, so the
    // 20-point knob spans 3 to 23 when off and 23 to 43 when on.
    const qreal offset = (2 * position - 1) * MacToggleStyle::knobTravel;
    const QRectF knob(track.center().x() - k / 2 + offset, track.center().y() - k / 2, k, k);
    QPainterPath circle;
    circle.addEllipse(knob);
    kit::paintShadow(painter, circle, kit::withOpacity(Qt::black, enabled ? 0.17 : 0.08), 5, QPointF(0, 2));
    kit::paintShadow(painter, circle, kit::withOpacity(Qt::white, 0.72), 1, QPointF(-1, -1));
    QLinearGradient knobFill(knob.topLeft(), knob.bottomRight());
    knobFill.setColorAt(0, Qt::white);
    knobFill.setColorAt(1, palette::switchKnobShade());
    painter.fillPath(circle, knobFill);
    kit::strokeShape(painter, circle, kit::withOpacity(Qt::white, 0.95), 1);
    painter.restore();
}

// Draws what the switch spills beyond its own rectangle (shadows, the focus ring) on the parent, just
// below the switch, so the switch keeps its 46 × 26 size in layouts.
class MacToggleHalo : public QWidget {
public:
    // Its parent is the host, not the switch, so it can draw outside the switch's rectangle. Mouse
    // events pass through it, so its margin does not block clicks on what lies there.
    MacToggleHalo(MacToggle* owner, QWidget* host) : QWidget(host), m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_owner)
            return;
        QPainter painter(this);
        QRegion outside(rect());
        // Leaves out the rectangle where the switch paints the same body itself; painted twice,
        // the translucent colours would come out stronger.
        outside -= QRect(QPoint(kHaloMargin, kHaloMargin), m_owner->size());
        painter.setClipRegion(outside);
        const QRectF track(kHaloMargin, kHaloMargin, MacToggleStyle::width, MacToggleStyle::height);
        m_owner->paintInto(painter, track);
        if (m_owner->hasFocus()) {
            painter.setRenderHint(QPainter::Antialiasing);
            const QColor ring = m_owner->style().onDark ? kit::withOpacity(palette::butter(), 0.85)
                                                        : kit::withOpacity(palette::accent(), 0.45);
            // A 2-point line centred 2.5 points outside the track covers 1.5 to 3.5 points, within
            // the 5 that haloHost looks for.
            kit::strokeShape(painter, kit::capsule(track.adjusted(-2.5, -2.5, 2.5, 2.5)), ring, 2);
        }
    }

private:
    QPointer<MacToggle> m_owner;
};

MacToggle::MacToggle(MacToggleStyle style, QWidget* parent)
    : QAbstractButton(parent), m_style(style), m_animation(new QVariantAnimation(this))
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
    setAccessibleName(tr("Switch"));
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // The animation is a plain 0…1 clock lasting the settle time, 681 ms with the defaults; the
    // spring turns it into motion.
    m_animation->setDuration(int(std::lround(m_style.spring.settleTime() * 1000)));
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal seconds = value.toReal() * m_style.spring.settleTime();
        m_position = m_from + (m_to - m_from) * m_style.spring.valueAt(seconds);
        update();
        updateHalo();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // The spring may still be slightly off its end when the clock runs out, so the knob is
        // placed exactly.
        m_position = m_to;
        update();
        updateHalo();
    });
    connect(this, &QAbstractButton::toggled, this, &MacToggle::animateTo);
    syncHalo();
}

// The halo belongs to its host and would stay behind if it were not deleted here. A watched widget
// or halo that is already gone reads as null through its QPointer.
MacToggle::~MacToggle()
{
    for (QWidget* watched : std::as_const(m_watched))
        if (watched)
            watched->removeEventFilter(this);
    delete m_halo.data();
}

QSize MacToggle::sizeHint() const { return {int(MacToggleStyle::width), int(MacToggleStyle::height)}; }

bool MacToggle::isAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

// Stopping early does not emit `finished`, so the end position is set here from the checked state.
void MacToggle::settle()
{
    m_animation->stop();
    m_position = m_to = isChecked() ? 1 : 0;
    update();
    updateHalo();
}

// Starts from wherever the knob is, so a change in mid-motion does not jump: reversed at 0.6, it
// runs from 0.6 to 0 over a full settle time.
void MacToggle::animateTo(bool on)
{
    m_from = m_position;
    m_to = on ? 1 : 0;
    // start() does nothing on a running animation, so it has to be stopped for the clock to begin
    // again at zero.
    m_animation->stop();
    if (!isVisible()) {
        // Nothing to watch yet: a switch built or changed while hidden simply shows its state.
        settle();
        return;
    }
    m_animation->start();
}

// The corners outside the capsule do not count as the switch: a press at (0, 0) misses.
bool MacToggle::hitButton(const QPoint& pos) const { return kit::capsule(QRectF(rect())).contains(QPointF(pos)); }

void MacToggle::paintInto(QPainter& painter, const QRectF& track) const
{
    const bool enabled = isEnabled();
    if (enabled) {
        paintBody(painter, track, m_position, m_style.onDark, true);
        return;
    }
    // Disabled: the whole body at opacity 0.56 and saturation 0.55.
    const qreal dpr = kit::pixelRatio(painter);
    // The margin is included so the shadows are dimmed with the body: 74 × 54 points, or 148 × 108
    // pixels at a ratio of 2.
    const QRectF area = track.adjusted(-kHaloMargin, -kHaloMargin, kHaloMargin, kHaloMargin);
    QImage image((area.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        paintBody(p, track.translated(-area.topLeft()), m_position, m_style.onDark, false);
    }
    kit::scaleSaturation(image, 0.55);
    painter.save();
    // Applied to the finished image, the opacity fades overlapping layers as one instead of
    // letting them show through each other.
    painter.setOpacity(0.56);
    painter.drawImage(area.topLeft(), image);
    painter.restore();
    // A disabled switch on a light page keeps its outline at full strength, so it stays visible.
    if (!m_style.onDark) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // The strength falls as the knob moves: 1 when off, 0.5 halfway, 0 when on.
        kit::strokeShape(painter, kit::capsule(track.adjusted(0.5, 0.5, -0.5, -0.5)),
                         kit::withOpacity(palette::textTertiary(), 1.0 - m_position), 1);
        painter.restore();
    }
}

void MacToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintInto(painter, QRectF(0, 0, MacToggleStyle::width, MacToggleStyle::height));
}

void MacToggle::updateHalo()
{
    if (m_halo)
        m_halo->update();
}

QWidget* MacToggle::haloHost() const
{
    // The nearest ancestor with room for the focus ring around the switch; what spills further is cut.
    constexpr int room = 5;
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        const QRect here(mapTo(ancestor, QPoint(0, 0)), size());
        // A window ends the search even without the room, so null comes back only for a switch
        // without a parent. At (0, 0) in a tight 46 × 26 container the wanted rectangle starts at
        // (-5, -5), and the search goes on upwards.
        if (ancestor->isWindow() || ancestor->rect().contains(here.adjusted(-room, -room, room, room)))
            return ancestor;
    }
    return nullptr;
}

// Works everything out again from the present widget tree, so it can be called after any change of
// place, parent or visibility.
void MacToggle::syncHalo()
{
    QWidget* host = haloHost();
    // Old filters go first: after a change of parent, former ancestors must no longer report to
    // this switch.
    for (QWidget* watched : std::as_const(m_watched))
        if (watched)
            watched->removeEventFilter(this);
    m_watched.clear();
    if (!host) {
        delete m_halo.data();
        return;
    }
    // Moving any widget between the switch and the host moves the switch within the host.
    for (QWidget* between = parentWidget(); between && between != host; between = between->parentWidget()) {
        between->installEventFilter(this);
        m_watched.append(between);
    }
    // Deleting clears the QPointer, so the next block builds a new halo on the new host.
    if (m_halo && m_halo->parentWidget() != host)
        delete m_halo.data();
    if (!m_halo) {
        m_halo = new MacToggleHalo(this, host);
        m_halo->lower();
    }
    const QRect here(mapTo(host, QPoint(0, 0)), size());
    m_halo->setGeometry(here.adjusted(-kHaloMargin, -kHaloMargin, kHaloMargin, kHaloMargin));
    // A child added to a host already on screen stays hidden until it is shown, and the halo must
    // vanish when the switch or a widget in between is hidden.
    m_halo->setVisible(isVisibleTo(host));
}

namespace {
// Events after which the switch may sit elsewhere in the widget that draws its halo.
bool movesTheSwitch(QEvent::Type type)
{
    return type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide
        || type == QEvent::ParentChange;
}
} // namespace

// Sees the events of the widgets in m_watched. It only observes them; the base class decides
// whether they go on.
bool MacToggle::eventFilter(QObject* watched, QEvent* event)
{
    if (movesTheSwitch(event->type()))
        syncHalo();
    return QAbstractButton::eventFilter(watched, event);
}

bool MacToggle::event(QEvent* event)
{
    // The base class goes first, so syncHalo reads the state it leaves.
    const bool handled = QAbstractButton::event(event);
    if (movesTheSwitch(event->type()))
        syncHalo();
    return handled;
}

void MacToggle::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The halo draws the disabled look too, and repainting the switch does not repaint it.
    if (event->type() == QEvent::EnabledChange)
        updateHalo();
}

// The halo alone draws the focus ring, so a change of focus has to repaint it.
void MacToggle::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    updateHalo();
}

void MacToggle::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    updateHalo();
}

} // namespace tolvane
