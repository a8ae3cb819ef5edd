#pragma once

#include "kit/KitLabel.h"
#include "kit/MacToggle.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QHBoxLayout;

namespace tolvane {

class TolvaneIconTile;
struct EjectableDisk;

// A switch that shows a bound value: turning it asks `setter` for the new value and then shows whatever
// `getter` returns, so a change that fails leaves it where it was.
class BoundSwitch : public MacToggle {
    Q_OBJECT
public:
    BoundSwitch(std::function<bool()> getter, std::function<void(bool)> setter, QWidget* parent = nullptr);
    // Shows the getter's value again.
    void sync();

protected:
    void nextCheckState() override;

private:
    std::function<bool()> m_getter;
    std::function<void(bool)> m_setter;
};

// A control row: icon tile, title over a wrapping description and an optional one-line note, and the
// control at the trailing edge.
class MacControlRow : public QWidget {
    Q_OBJECT
public:
    MacControlRow(const QString& icon, const QString& iconAssetName, const QString& title, const QString& description,
                  const QColor& iconTint, QWidget* control, QWidget* parent = nullptr);
    void setNote(const QString& note, bool isError);
    // Puts another control (or none) in the trailing slot; the old one is deleted.
    void setControl(QWidget* control);
    QWidget* control() const { return m_control; }
    kit::KitLabel* noteLabel() const { return m_note; }

private:
    QHBoxLayout* m_row;
    QWidget* m_control = nullptr;
    QWidget* m_noteSpace;
    kit::KitLabel* m_note;
};

// The compact text button: plain (light face) or filled in ink when destructive.
class MacActionButton : public QAbstractButton {
    Q_OBJECT
public:
    MacActionButton(const QString& label, bool isDestructive, std::function<void()> action, QWidget* parent = nullptr);
    void setState(const QString& label, bool isDestructive);
    bool isDestructive() const { return m_destructive; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_destructive;
};

// A message box under a row: warning triangle in gold for an error, else a check mark in ink.
class StatusNote : public QWidget {
    Q_OBJECT
public:
    StatusNote(const QString& message, bool isError, QWidget* parent = nullptr);
    void setMessage(const QString& message, bool isError);
    QString message() const { return m_message->text(); }
    bool isError() const { return m_isError; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_iconHolder;
    QWidget* m_icon = nullptr;
    kit::KitLabel* m_message;
    bool m_isError;
};

// A one-line status strip, always 32 high; with an empty message it draws nothing.
class PowerCompactStatus : public QWidget {
    Q_OBJECT
public:
    explicit PowerCompactStatus(QWidget* parent = nullptr);
    void setState(const QString& message, bool isError);
    QString message() const { return m_message->text(); }
    bool isError() const { return m_isError; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::KitLabel* m_message;
    bool m_isError = false;
};

// A small button with a symbol and an optional text on a framed rounded face.
class FramedSymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString symbol;
        int symbolSize;
        QColor color;
        QColor fill;
        QColor stroke;
        qreal radius;
        int horizontalPadding;
        int verticalPadding;
        int spacing;
        QSize fixedSize; // empty: from the content
    };
    FramedSymbolButton(const QString& text, Look look, std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

// One external disk with its Eject button.
class EjectDiskRow : public QWidget {
    Q_OBJECT
public:
    EjectDiskRow(const QString& name, std::function<void()> onEject, QWidget* parent = nullptr);
    QAbstractButton* ejectButton() const { return m_eject; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* m_eject;
};

} // namespace tolvane
