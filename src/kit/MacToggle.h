#pragma once

#include <QAbstractButton>
#include <QPointer>

class QVariantAnimation;

namespace tolvane {

// A spring in the terms of its response (the period of the undamped oscillation, seconds), its damping
// fraction (1 = critically damped) and its blend duration.
struct SpringAnimation {
    qreal response = 0.52;
    qreal dampingFraction = 0.84;
    qreal blendDuration = 0.12;

    // Progress from 0 towards 1 after `seconds` (it may overshoot 1 slightly when under-damped).
    qreal valueAt(qreal seconds) const;
    // When the remaining motion is below a thousandth of the distance.
    qreal settleTime() const;
};

// The look and motion of every on/off switch: a colour set for light or dark surfaces, and the spring.
struct MacToggleStyle {
    bool onDark = false;
    SpringAnimation spring;

    static constexpr qreal width = 46;
    static constexpr qreal height = 26;
    static constexpr qreal knobSize = 20;
    // How far the knob sits from the centre: 3 points inside the track's end.
    static constexpr qreal knobTravel = (width - knobSize) / 2 - 3;
};

// The switch: a gradient capsule with a circular knob that slides with the style's spring, whatever
// changes the state (a click, the Space key, or the program). It draws no label; its accessible name
// says what it switches, and its checked state is exposed to accessibility.
class MacToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit MacToggle(MacToggleStyle style = {}, QWidget* parent = nullptr);
    explicit MacToggle(QWidget* parent) : MacToggle(MacToggleStyle{}, parent) {}
    ~MacToggle() override;

    const MacToggleStyle& style() const { return m_style; }
    // 0 when the knob rests off, 1 when it rests on; in between while it moves.
    qreal knobPosition() const { return m_position; }
    // The knob's horizontal offset from the track's centre (−10 off, +10 on).
    qreal knobOffset() const { return (2 * m_position - 1) * MacToggleStyle::knobTravel; }
    bool isAnimating() const;
    // Ends a running motion at once (tests and still renderings).
    void settle();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Paints the switch body with its track filling `track`; `position` 0…1 as above.
    static void paintBody(QPainter& painter, const QRectF& track, qreal position, bool onDark, bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void animateTo(bool on);
    void paintInto(QPainter& painter, const QRectF& track) const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // What spills beyond the switch (shadows, the focus ring) is drawn by a companion widget on the
    // nearest ancestor with room for it, just behind everything else there.
    QWidget* haloHost() const;
    void syncHalo();
    void updateHalo();
    friend class MacToggleHalo;

    MacToggleStyle m_style;
    qreal m_position = 0;
    qreal m_from = 0;
    qreal m_to = 0;
    QVariantAnimation* m_animation;
    QPointer<QWidget> m_halo;
    QList<QPointer<QWidget>> m_watched;
};

} // namespace tolvane
