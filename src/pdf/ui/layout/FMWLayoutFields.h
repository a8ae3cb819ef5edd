#pragma once

#include <QColor>
#include <QLineEdit>
#include <QRectF>
#include <QWidget>
#include <functional>

class QLabel;

namespace tolvane {

// Small layout pieces of the editor sheets: rows or columns of widgets (a row ends in a stretch).
namespace layoutBoxes {
QWidget* row(std::initializer_list<QWidget*> widgets, int spacing);
QWidget* column(std::initializer_list<QWidget*> widgets, int spacing);
} // namespace layoutBoxes

// A number in points: shown in the system locale with at most one fraction digit, committed on Return or
// when the field loses the focus; text that is not a number puts the last value back.
class FMWNumberField : public QLineEdit {
    Q_OBJECT
public:
    explicit FMWNumberField(std::function<void(double)> onCommit, QWidget* parent = nullptr);

    // Shows a value (unless the user is typing in the field).
    void setValue(double value);
    double value() const { return m_value; }
    // "612", "595.3" in the system locale.
    static QString format(double value);
    // The typed text as a number, in the system locale (C as a fallback).
    static std::optional<double> parse(const QString& text);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void commit();

    std::function<void(double)> m_onCommit;
    double m_value = 0;
};

// A titled number field: the caption in 10 semibold over the field.
class FMWLabeledNumberField : public QWidget {
    Q_OBJECT
public:
    FMWLabeledNumberField(const QString& title, std::function<void(double)> onCommit, QWidget* parent = nullptr);
    FMWNumberField* field() const { return m_field; }

private:
    FMWNumberField* m_field;
};

// X, Y, Width and Height of a page-space rectangle, two to a row. A committed number replaces its one
// component and the rectangle is clamped into the allowed bounds before it is written.
class FMWCropRectFields : public QWidget {
    Q_OBJECT
public:
    FMWCropRectFields(std::function<QRectF()> read, std::function<void(const QRectF&)> write,
                      std::function<QRectF()> allowedBounds, QWidget* parent = nullptr);
    // Shows the rectangle as it now reads.
    void refresh();
    FMWNumberField* field(int component) const { return m_fields[component]; }

private:
    std::function<QRectF()> m_read;
    std::function<void(const QRectF&)> m_write;
    std::function<QRectF()> m_bounds;
    FMWNumberField* m_fields[4] = {};
};

} // namespace tolvane
