/*
 * Builds the setting rows for battery sounds: volume, repetition and battery level, the last two
 * on a shared stepper. The rows keep no setting of their own: they read through getter callbacks,
 * write through setter callbacks and then refresh from the getters, so they show what the owner
 * actually holds. ValueStepper follows the same rule: a step hands the wanted value to its
 * callback, and the shown value changes when setValue() is called. A setting changed elsewhere
 * appears after the row's sync().
 */
#include "reactions/ui/BatterySettingRows.h"

#include "kit/Buttons.h"
#include "kit/Icons.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitPaint.h"
#include "platform/Fonts.h"
#include "reactions/ui/ReactionsUi.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSlider>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {

using namespace reactionsui;
using kit::column;
using kit::label;
using kit::paintBox;
using kit::row;
using namespace kit::colors;

namespace {
// One half of a stepper: a − or + on a small rounded face.
class StepButton : public QAbstractButton {
public:
    StepButton(const QString& glyph, const QString& name)
    {
        setText(glyph);
        setAccessibleName(name);
        // Focus belongs to the whole stepper, which handles the arrow keys; the two halves would
        // otherwise add two more Tab stops.
        setFocusPolicy(Qt::NoFocus);
        // A held button keeps emitting clicked, so the value goes on stepping until it reaches its
        // limit and the button is disabled.
        setAutoRepeat(true);
        setFixedSize(22, 20);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? (isDown() ? 0.6 : 1.0) : 0.35);
        kit::paintFramedShape(painter, kit::continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6), Qt::white,
                              line());
        painter.setPen(ink());
        painter.setFont(fonts::ui(13, QFont::DemiBold));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The interval menu's label: the preset's title and an up-down chevron in the accent colour.
class MenuLabelButton : public QAbstractButton {
public:
    explicit MenuLabelButton(const QColor& accent) : m_accent(accent)
    {
        // Set on the widget so that sizeHint() and paintEvent() measure the text with the same
        // font.
        setFont(fonts::ui(12, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Room for the text, a gap of 4 and a chevron of 10: a title 50 pixels wide gives 64.
        // paintEvent() places the chevron by the same numbers, so change both together.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 4 + 10, metrics.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.55);
        painter.setFont(font());
        painter.setPen(m_accent);
        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(text());
        painter.drawText(QRect(0, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        TolvaneIconImage::paint(painter, QRectF(textWidth + 4, (height() - 10) / 2.0, 10, 10), std::nullopt,
                                u"chevron.up.chevron.down"_s, m_accent);
        if (hasFocus())
            kit::paintFocusRing(painter, QRectF(rect()), 4, m_accent);
    }

private:
    QColor m_accent;
};

// Rows that are nested in another layout pass null; BatteryMilestoneControl passes itself.
QHBoxLayout* framedRow(QWidget* owner)
{
    auto* line = row(8, owner);
    return line;
}
} // namespace

// ---- ValueStepper ----

ValueStepper::ValueStepper(int minimum, int maximum, std::function<QString(int)> format,
                           std::function<void(int)> onStep, int labelWidth, int labelSize, QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum), m_value(minimum), m_format(std::move(format)),
      m_onStep(std::move(onStep))
{
    // Read as a spin button with its value; its increase and decrease actions step as + and − do.
    kit::accessibility::makeButton(this,
                                   {.press = {},
                                    .state = {},
                                    .value = [this] { return labelText(); },
                                    .role = QAccessible::SpinBox,
                                    .step = [this](int delta) { step(delta); }});
    // Needed for keyPressEvent(), as the two buttons refuse focus.
    setFocusPolicy(Qt::StrongFocus);
    auto* line = row(6, this);
    m_label = monoLabel({}, labelSize, QFont::DemiBold, slate());
    // A fixed width keeps the buttons from shifting when the text grows, as from 9× to 10×. With 0
    // the label follows its text.
    if (labelWidth > 0) {
        m_label->setFixedWidth(labelWidth);
        m_label->setElideMode(Qt::ElideNone);
    }
    line->addWidget(m_label, 0, Qt::AlignVCenter);
    m_minus = new StepButton(u"−"_s, u"Decrease"_s);
    m_plus = new StepButton(u"+"_s, u"Increase"_s);
    line->addWidget(m_minus, 0, Qt::AlignVCenter);
    line->addWidget(m_plus, 0, Qt::AlignVCenter);
    connect(m_minus, &QAbstractButton::clicked, this, [this] { step(-1); });
    connect(m_plus, &QAbstractButton::clicked, this, [this] { step(1); });
    // Fills the label and disables the minus button. It comes after the label and both buttons
    // exist, because setValue() uses all three.
    setValue(minimum);
}

// Shows a value without calling m_onStep, so an owner can call it from inside the step callback
// without a loop. Values outside the range are clamped: with 1 to 10, a 14 shows as 10 and
// disables the plus button.
void ValueStepper::setValue(int value)
{
    m_value = std::clamp(value, m_minimum, m_maximum);
    const QString text = m_format(m_value);
    const bool changed = text != m_label->text();
    m_label->setText(text);
    m_minus->setEnabled(m_value > m_minimum);
    m_plus->setEnabled(m_value < m_maximum);
    // Repeated sync() calls with the same value stay silent for assistive technology.
    if (changed) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString ValueStepper::labelText() const { return m_label->text(); }

// Leaves m_value as it is and just proposes the next value. A step past the limit is dropped: at
// 10 of 10, +1 gives 11 and nothing happens. The check is needed although the buttons are disabled
// at the limits, because arrow keys and accessibility actions arrive here too.
void ValueStepper::step(int delta)
{
    const int next = m_value + delta;
    if (next < m_minimum || next > m_maximum)
        return;
    if (m_onStep)
        m_onStep(next);
}

void ValueStepper::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Right)
        step(1);
    else if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Left)
        step(-1);
    else
        QWidget::keyPressEvent(event);
}

void BatterySettingFrame::paintEvent(QPaintEvent*) { paintBox(this, 14, idle(), line()); }

// ---- BatteryVolumeRow ----

BatteryVolumeRow::BatteryVolumeRow(std::function<double()> volume, std::function<void(double)> setVolume,
                                   QWidget* parent)
    : BatterySettingFrame(parent), m_volume(std::move(volume)), m_setVolume(std::move(setVolume))
{
    auto* stack = column(8, this);
    stack->setContentsMargins(12, 12, 12, 12);
    auto* head = framedRow(nullptr);
    head->addWidget(label(u"Volume"_s, 13, QFont::Medium, ink(), kit::KitLabel::Lines::single), 0, Qt::AlignVCenter);
    head->addStretch(1);
    m_percent = monoLabel({}, 12, QFont::DemiBold, slate());
    head->addWidget(m_percent, 0, Qt::AlignVCenter);
    stack->addLayout(head);
    m_slider = new QSlider(Qt::Horizontal);
    // The slider works in whole numbers, so 0 to 1000 stands for 0.0 to 1.0 in steps of 0.001.
    m_slider->setRange(0, 1000);
    m_slider->setAccessibleName(u"Volume"_s);
    QPalette tint = m_slider->palette();
    tint.setColor(QPalette::Highlight, ink());
    m_slider->setPalette(tint);
    // Runs on each movement of a drag, not just at its end. The percentage is read back through
    // m_volume() after the write, so it shows the stored value: position 820 writes 0.82 and shows
    // 82% if the owner keeps it.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_setVolume)
            m_setVolume(value / 1000.0);
        m_percent->setText(percentText(m_volume()));
    });
    stack->addWidget(m_slider);
    sync();
}

QString BatteryVolumeRow::percentText(double volume)
{
    // Rounded, not truncated: 0.29 * 100 is slightly below 29 in floating point and would
    // otherwise show as 28%.
    return QString::number(static_cast<long long>(std::round(volume * 100))) + u'%';
}

QString BatteryVolumeRow::shownPercent() const { return m_percent->text(); }

void BatteryVolumeRow::sync()
{
    const double volume = m_volume();
    m_percent->setText(percentText(volume));
    const int position = static_cast<int>(std::round(volume * 1000));
    // While the user holds the handle its position is left alone, so a refresh cannot pull it
    // away; the percentage above is still updated.
    if (m_slider->value() != position && !m_slider->isSliderDown()) {
        // Without the blocker, setValue() would write the rounded position back as a setting: a
        // stored 0.3337 becomes position 334 and would be overwritten with 0.334.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(position);
    }
}

// ---- RepeatSettingsRow ----

QString RepeatSettingsRow::repeatCountLabel(int count) { return QString::number(count) + u"×"_s; }

RepeatSettingsRow::RepeatSettingsRow(Binding binding, QWidget* parent)
    : BatterySettingFrame(parent), m_binding(std::move(binding))
{
    auto* stack = column(10, this);
    stack->setContentsMargins(12, 12, 12, 12);

    auto* countRow = framedRow(nullptr);
    countRow->addWidget(label(u"Repeat sound"_s, 13, QFont::Medium, ink(), kit::KitLabel::Lines::single), 0,
                        Qt::AlignVCenter);
    countRow->addStretch(1);
    // The callback stores the count and then calls sync(), which is what moves the stepper to the
    // new number. The minutes and seconds steppers below work the same way.
    m_count = new ValueStepper(
        1, 10, &RepeatSettingsRow::repeatCountLabel,
        [this](int value) {
            m_binding.setRepeatCount(value);
            sync();
        },
        28, 13);
    m_count->setAccessibleName(u"Repeat sound"_s);
    countRow->addWidget(m_count, 0, Qt::AlignVCenter);
    stack->addLayout(countRow);

    auto* intervalRow = framedRow(nullptr);
    intervalRow->addWidget(label(u"Repeat every"_s, 13, QFont::Medium, ink(), kit::KitLabel::Lines::single), 0,
                           Qt::AlignVCenter);
    intervalRow->addStretch(1);
    auto* menuButton = new MenuLabelButton(m_binding.accent);
    menuButton->setAccessibleName(u"Repeat every"_s);
    auto* menu = new QMenu(menuButton);
    for (RepeatIntervalPreset preset : allRepeatIntervalPresets()) {
        // The preset is captured by value, so each action keeps its own after the loop has moved
        // on.
        menu->addAction(title(preset), this, [this, preset] {
            m_binding.setIntervalPreset(preset);
            sync();
        });
    }
    connect(menuButton, &QAbstractButton::clicked, this,
            [menuButton, menu] { menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height()))); });
    m_menuButton = menuButton;
    intervalRow->addWidget(menuButton, 0, Qt::AlignVCenter);
    stack->addLayout(intervalRow);

    // One container for both steppers and the message, so that sync() can show or hide them
    // together.
    m_custom = new QWidget;
    auto* customStack = column(6, m_custom);
    auto* steppers = row(16);
    m_minutes = new ValueStepper(
        0, 59, [](int v) { return QString::number(v) + u" min"_s; },
        [this](int value) {
            m_binding.onSetCustomMinutes(value);
            sync();
        },
        0, 12);
    m_minutes->setAccessibleName(u"Minutes"_s);
    m_seconds = new ValueStepper(
        0, 59, [](int v) { return QString::number(v) + u" sec"_s; },
        [this](int value) {
            m_binding.onSetCustomSeconds(value);
            sync();
        },
        0, 12);
    m_seconds->setAccessibleName(u"Seconds"_s);
    steppers->addStretch(1);
    steppers->addWidget(m_minutes, 0, Qt::AlignVCenter);
    steppers->addWidget(m_seconds, 0, Qt::AlignVCenter);
    steppers->addStretch(1);
    customStack->addLayout(steppers);
    m_message = label({}, 10, QFont::Medium, gold());
    customStack->addWidget(m_message);
    stack->addWidget(m_custom);
    // Comes last because sync() touches every widget created above.
    sync();
}

// Refreshes the whole row from the binding. It is safe to call from the row's own callbacks, since
// the steppers' setValue() does not call them again.
void RepeatSettingsRow::sync()
{
    m_count->setValue(m_binding.repeatCount());
    const RepeatIntervalPreset preset = m_binding.intervalPreset();
    m_menuButton->setText(title(preset));
    // The button's width is fixed to its sizeHint(), which depends on the title, so the layout has
    // to ask for it again.
    m_menuButton->updateGeometry();
    m_custom->setVisible(preset == RepeatIntervalPreset::custom);
    // Filled in even while hidden, so the numbers are already right when the custom preset is
    // chosen.
    m_minutes->setValue(m_binding.customMinutes());
    m_seconds->setValue(m_binding.customSeconds());
    const std::optional<QString> message = m_binding.validationMessage();
    m_message->setText(message.value_or(QString()));
    // Hidden when there is no message, so that an empty line takes no space. The message sits
    // inside m_custom and so appears with the custom preset alone.
    m_message->setVisible(message.has_value());
}

// ---- BatteryMilestoneControl ----

BatteryMilestoneControl::BatteryMilestoneControl(std::function<int()> value, std::function<void(int)> setValue,
                                                 QWidget* parent)
    : BatterySettingFrame(parent), m_value(std::move(value))
{
    auto* line = framedRow(this);
    line->setContentsMargins(12, 12, 12, 12);
    line->addWidget(label(u"Battery level"_s, 13, QFont::Medium, ink(), kit::KitLabel::Lines::single), 0,
                    Qt::AlignVCenter);
    line->addStretch(1);
    // The range leaves out 0 and 100. If the getter returns 100, the stepper shows 99% and the
    // setting itself stays untouched until the user steps.
    m_stepper = new ValueStepper(
        1, 99, [](int v) { return QString::number(v) + u'%'; },
        [this, setValue](int next) {
            setValue(next);
            sync();
        },
        48, 13);
    m_stepper->setAccessibleName(u"Battery level"_s);
    line->addWidget(m_stepper, 0, Qt::AlignVCenter);
    sync();
}

void BatteryMilestoneControl::sync() { m_stepper->setValue(m_value()); }

} // namespace tolvane
