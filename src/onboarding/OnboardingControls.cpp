/*
 * Provides the onboarding page indicator, its arrow buttons and what a screen reader is told about
 * the steps. `OnboardingPageSteps` owns a row of step buttons and hands each its state through
 * `setCurrent`; a click only calls the given callback, so the owner has to call `setCurrent` for
 * the indicator to move. The step buttons and arrows leave the flow's keys to their parents
 * through `passFlowKey`. The accessibility object reads the step's live state, so it keeps no copy
 * that could go stale.
 */
#include "onboarding/OnboardingControls.h"

#include "kit/KitPaint.h"
#include "onboarding/OnboardingBlocks.h"
#include "onboarding/showcase/ShowcaseColors.h"
#include "onboarding/showcase/SymbolMark.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace tolvane {

using showcase::colorsOf;

OnboardingPageStepButton::OnboardingPageStepButton(int index, int count, const QString& title,
                                                   std::function<void()> onSelect, QWidget* parent)
    : QAbstractButton(parent), m_index(index), m_count(count), m_title(title)
{
    // Registered here so that the factory is in place before a screen reader can ask for this
    // button's interface.
    installOnboardingAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(24, 22);
    setAccessibleName(accessibleLabel());
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(240);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    // The animation drives only `m_width`, which `paintEvent` reads; the widget's own size stays
    // fixed, so the row does not shift while a bar grows.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_width = value.toReal();
        update();
    });
    // An empty function is not connected, because calling it on a click would throw.
    if (onSelect)
        connect(this, &QAbstractButton::clicked, this, std::move(onSelect));
}

QString OnboardingPageStepButton::accessibleLabel() const
{
    // The index counts from 0, so index 2 of 4 reads "Page 3 of 4". The title is filled in last,
    // so a percent marker inside it is not replaced by a number.
    return u"Page %1 of %2: %3"_s.arg(m_index + 1).arg(m_count).arg(m_title);
}

QString OnboardingPageStepButton::accessibleHint() const
{
    return m_current ? QString() : u"Show this onboarding page"_s;
}

// Moves the step to a new state. The width animates only when the current flag changes; a step
// going merely from ahead to passed keeps its width of 7 and changes colour.
void OnboardingPageStepButton::setState(bool isCurrent, bool isCompleted, bool animate)
{
    const bool changed = isCurrent != m_current || isCompleted != m_completed;
    const qreal target = isCurrent ? 20 : 7;
    // A running animation is stopped first, or its next tick would overwrite the width set below.
    // A new one starts from the width now drawn, so a quick change of page turns round without a
    // jump.
    m_animation->stop();
    if (animate && isCurrent != m_current) {
        m_animation->setStartValue(m_width);
        m_animation->setEndValue(target);
        m_animation->start();
    } else {
        m_width = target;
    }
    m_current = isCurrent;
    m_completed = isCompleted;
    // The hint depends on `m_current`, so this has to come after the assignment above.
    setAccessibleDescription(accessibleHint());
    if (changed) {
        QAccessible::State state;
        // In a state change event the set bit names the state that changed, not its new value; the
        // value comes from `StepButtonAccessible::state`.
        state.selected = true;
        QAccessibleStateChangeEvent event(this, state);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void OnboardingPageStepButton::keyPressEvent(QKeyEvent* event)
{
    if (!passFlowKey(event))
        QAbstractButton::keyPressEvent(event);
}

void OnboardingArrowButton::keyPressEvent(QKeyEvent* event)
{
    if (!passFlowKey(event))
        QAbstractButton::keyPressEvent(event);
}

void OnboardingPageStepButton::paintEvent(QPaintEvent*)
{
    const showcase::Colors c = colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = m_width;
    // The bar is centred in the hit area: a dot 7 wide in the 24 by 22 button starts at 8.5, 7.5,
    // and a growing bar spreads equally to both sides.
    const QRectF indicator((width() - w) / 2, (height() - 7) / 2.0, w, 7);
    painter.fillPath(kit::capsule(indicator), (m_current || m_completed) ? c.navy : c.border);
    if (hasFocus())
        kit::strokeShape(painter, kit::capsule(indicator.adjusted(-2.5, -2.5, 2.5, 2.5)), c.navy, 1.5);
}

OnboardingPageSteps::OnboardingPageSteps(const QVector<OnboardingPage>& pages, std::function<void(int)> onSelect,
                                         QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(u"Onboarding pages"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (int i = 0; i < pages.size(); ++i) {
        // The lambda keeps its own copy of the callback and the index, so it stays valid after the
        // constructor returns. `onSelect` must hold a function, since the button's check for an
        // empty one sees only this wrapper.
        auto* step = new OnboardingPageStepButton(i, int(pages.size()), onboardingPageTitle(pages[i]),
                                                  [onSelect, i] { onSelect(i); });
        m_steps << step;
        row->addWidget(step);
    }
    column->addLayout(row);
    // The caption is painted below the steps; the steps already say it to a screen reader.
    column->addSpacing(QFontMetrics(showcase::font(10, QFont::Medium)).height());
    // Runs once the steps exist, so that the first one opens as the current page, without
    // animation.
    setCurrent(0);
}

// Steps before the current one count as passed: with `current` 2 of four pages, steps 0 and 1 are
// navy dots, step 2 is the bar and step 3 is a border-coloured dot.
void OnboardingPageSteps::setCurrent(int current, bool animate)
{
    m_current = current;
    for (auto* step : m_steps)
        step->setState(step->index() == current, step->index() < current, animate);
    update();
}

QString OnboardingPageSteps::caption() const { return u"%1 of %2"_s.arg(m_current + 1).arg(m_steps.size()); }

void OnboardingPageSteps::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFont face = showcase::font(10, QFont::Medium);
    painter.setFont(face);
    painter.setPen(colorsOf(this).textTertiary);
    // The caption fills the strip the constructor reserved at the bottom; both must use the same
    // font, or the text would run into the steps or be cut.
    const int h = QFontMetrics(face).height();
    painter.drawText(QRect(0, height() - h, width(), h), Qt::AlignCenter, caption());
}

OnboardingArrowButton::OnboardingArrowButton(Direction direction, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_direction(direction)
{
    setFixedSize(26, 26);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(direction == Direction::right ? u"Next page"_s : u"Previous page"_s);
    if (action)
        connect(this, &QAbstractButton::clicked, this, std::move(action));
}

void OnboardingArrowButton::paintEvent(QPaintEvent*)
{
    const showcase::Colors c = colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 12-point symbol centred in the 26-point button leaves 7 on each side.
    showcase::paintSymbol(painter, QRectF(7, 7, 12, 12),
                          m_direction == Direction::right ? u"chevron.right"_s : u"chevron.left"_s,
                          isEnabled() ? c.textSecondary : c.border);
    if (hasFocus())
        kit::strokeShape(painter, kit::continuousRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8), c.navy, 1.5);
}

namespace {
// The step button as a screen reader meets it: its label, "Current page" as its value, its hint as the
// description, and the selected state on the page shown.
class StepButtonAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit StepButtonAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}
    // The cast relies on `stepButtonFactory`, which creates this object only for the step button's
    // class name.
    OnboardingPageStepButton* step() const { return static_cast<OnboardingPageStepButton*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return step()->accessibleLabel();
        case QAccessible::Description:
            return step()->accessibleHint();
        case QAccessible::Value:
            return step()->isCurrent() ? u"Current page"_s : QString();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = step()->isCurrent();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // Going through click() gives a screen reader the same path as the mouse, including the
        // button's signals, and does nothing while the button is disabled.
        if (name == pressAction())
            step()->click();
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The result is an untyped pointer, so the cast must first select the value interface's
        // own base; returning plain `this` would point at the wrong part of the object.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return text(QAccessible::Value); }
    // The value is a read-only text, so setting it does nothing and the range and step below are
    // empty.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return {}; }
    QVariant minimumValue() const override { return {}; }
    QVariant minimumStepSize() const override { return {}; }
};

// Qt asks with a class name taken from the object's meta-object, so the namespace must be part of
// the comparison, and renaming the class means changing this string. Null leaves other classes to
// other factories.
QAccessibleInterface* stepButtonFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("tolvane::OnboardingPageStepButton") && object && object->isWidgetType())
        return new StepButtonAccessible(static_cast<QWidget*>(object));
    return nullptr;
}
} // namespace

void installOnboardingAccessibility()
{
    // The static's initialiser runs once, so the factory is registered a single time however many
    // step buttons are built.
    static const bool installed = [] {
        QAccessible::installFactory(stepButtonFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace tolvane
