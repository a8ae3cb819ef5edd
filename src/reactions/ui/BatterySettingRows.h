#pragma once

#include "reactions/ReactionModels.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

class QSlider;

namespace tolvane {

namespace kit {
class KitLabel;
}

// A value shown as a label with − and + buttons; stepping asks `onStep` for the new value and the
// stepper shows whatever value it is given afterwards (it never moves by itself). Up and Down step too.
class ValueStepper : public QWidget {
    Q_OBJECT
public:
    ValueStepper(int minimum, int maximum, std::function<QString(int)> format, std::function<void(int)> onStep,
                 int labelWidth, int labelSize, QWidget* parent = nullptr);
    void setValue(int value);
    int value() const { return m_value; }
    QString labelText() const;
    QAbstractButton* decrementButton() const { return m_minus; }
    QAbstractButton* incrementButton() const { return m_plus; }
    void step(int delta);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_minimum;
    int m_maximum;
    int m_value;
    std::function<QString(int)> m_format;
    std::function<void(int)> m_onStep;
    kit::KitLabel* m_label;
    QAbstractButton* m_minus;
    QAbstractButton* m_plus;
};

// The three rows share one frame: padded 12, #FFFDF7, a 1-point #E7DCC8 outline of radius 14.
class BatterySettingFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Volume" with its percentage over a continuous slider.
class BatteryVolumeRow : public BatterySettingFrame {
    Q_OBJECT
public:
    BatteryVolumeRow(std::function<double()> volume, std::function<void(double)> setVolume, QWidget* parent = nullptr);
    void sync();
    static QString percentText(double volume);
    QSlider* slider() const { return m_slider; }
    QString shownPercent() const;

private:
    std::function<double()> m_volume;
    std::function<void(double)> m_setVolume;
    kit::KitLabel* m_percent;
    QSlider* m_slider;
};

// Repeat count, interval menu and, for a custom interval, minutes and seconds with their message.
class RepeatSettingsRow : public BatterySettingFrame {
    Q_OBJECT
public:
    struct Binding {
        std::function<int()> repeatCount;
        std::function<void(int)> setRepeatCount;
        std::function<RepeatIntervalPreset()> intervalPreset;
        std::function<void(RepeatIntervalPreset)> setIntervalPreset;
        std::function<int()> customMinutes;
        std::function<int()> customSeconds;
        std::function<std::optional<QString>()> validationMessage;
        QColor accent;
        std::function<void(int)> onSetCustomMinutes;
        std::function<void(int)> onSetCustomSeconds;
    };
    explicit RepeatSettingsRow(Binding binding, QWidget* parent = nullptr);
    void sync();

    static QString repeatCountLabel(int count);
    ValueStepper* repeatStepper() const { return m_count; }
    ValueStepper* minutesStepper() const { return m_minutes; }
    ValueStepper* secondsStepper() const { return m_seconds; }
    QAbstractButton* presetMenuButton() const { return m_menuButton; }
    QWidget* customPart() const { return m_custom; }
    kit::KitLabel* validationLabel() const { return m_message; }

private:
    Binding m_binding;
    ValueStepper* m_count;
    QAbstractButton* m_menuButton;
    QWidget* m_custom;
    ValueStepper* m_minutes;
    ValueStepper* m_seconds;
    kit::KitLabel* m_message;
};

// "Battery level" with a 1…99 percent stepper.
class BatteryMilestoneControl : public BatterySettingFrame {
    Q_OBJECT
public:
    BatteryMilestoneControl(std::function<int()> value, std::function<void(int)> setValue, QWidget* parent = nullptr);
    void sync();
    ValueStepper* stepper() const { return m_stepper; }

private:
    std::function<int()> m_value;
    ValueStepper* m_stepper;
};

} // namespace tolvane
