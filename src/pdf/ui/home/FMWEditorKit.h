#pragma once

#include "kit/Buttons.h"
#include "kit/StatusBadge.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QSlider;
class QScrollArea;

namespace tolvane {

namespace kit {
class KitLabel;
}

// A frameless scroll area around `content` that sizes it to the viewport (growing past it where the
// content needs more) and paints no background of its own; the vertical bar shows when needed.
QScrollArea* editorScrollArea(QWidget* content, Qt::ScrollBarPolicy horizontal = Qt::ScrollBarAlwaysOff);

// A widget as large as a window's content: it prefers `ideal` and follows its window down to `minimum`, never
// below what it shows needs. Its height is chosen, not worked out from its width: a window holding it opens at the
// preferred size.
class PreferredExtentWidget : public QWidget {
    Q_OBJECT
public:
    PreferredExtentWidget(QSize minimum, QSize ideal, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override { return m_ideal.expandedTo(minimumSizeHint()); }
    bool hasHeightForWidth() const override { return false; }

private:
    QSize m_minimum;
    QSize m_ideal;
};

// The editors' small push buttons (toolbars, inspectors) are the kit's button in its editor styles
// (kit::Button::Style::editorBordered, editorProminent, editorDestructive); a button without a title shows its
// symbol alone (give it an accessible name).

// The export button a sheet puts in the container's footer (kit::Button::Style::editorPrimary). Disabled it shows navy
// text on #D8D0C1 at 72 % with a hairline border and takes no click.
class FMWEditorPrimaryButton : public kit::Button {
    Q_OBJECT
public:
    FMWEditorPrimaryButton(const QString& title, const std::optional<QString>& icon, bool isDisabled,
                           std::function<void()> action, QWidget* parent = nullptr);
};

// A titled white panel (radius 14, hairline border, 14 inside): the title (12 semibold, secondary) above the
// content, or the content alone.
class FMWEditorPanel : public QWidget {
    Q_OBJECT
public:
    FMWEditorPanel(const std::optional<QString>& title, QWidget* content, QWidget* parent = nullptr);
    kit::KitLabel* titleLabel() const { return m_title; }
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::KitLabel* m_title = nullptr;
    QWidget* m_content;
};

// The scrolling inspector column: the content at the full width, top-aligned, 16 in from the leading,
// top and bottom edges and 24 from the trailing one; the vertical scroll bar shows when needed.
class FMWInspectorScrollView : public QWidget {
    Q_OBJECT
public:
    explicit FMWInspectorScrollView(QWidget* content, QWidget* parent = nullptr);
    QScrollArea* scrollArea() const { return m_scroll; }
    // As wide as the content needs beside a vertical scroll bar: a low window never cuts its side off.
    QSize minimumSizeHint() const override;
    QWidget* content() const { return m_content; }

private:
    QScrollArea* m_scroll;
    QWidget* m_content;
};

// An inspector section: the title in capitals (10 semibold, tracked 0.6, muted), the content 10 below it,
// and, when `showsDivider`, a hairline 14 below the content.
class FMWInspectorSection : public QWidget {
    Q_OBJECT
public:
    FMWInspectorSection(const QString& title, bool showsDivider, QWidget* content, QWidget* parent = nullptr);
    kit::KitLabel* titleLabel() const { return m_title; }
    QWidget* divider() const { return m_divider; }
    QWidget* content() const { return m_content; }

private:
    kit::KitLabel* m_title;
    QWidget* m_divider = nullptr;
    QWidget* m_content;
};

// A field with its title above it (10 semibold, secondary, one line), both at the full width.
class FMWLabeledEditorField : public QWidget {
    Q_OBJECT
public:
    FMWLabeledEditorField(const QString& title, QWidget* content, QWidget* parent = nullptr);
    kit::KitLabel* titleLabel() const { return m_title; }

private:
    kit::KitLabel* m_title;
};

// A labelled slider: the title and the value's text on one row, the slider below. The slider moves on an
// integer scale across `bounds`: whole increments (a position is the value ÷ `increment`, so assistive
// technologies read the number the value's text shows where the increment is its unit: "14" for 14 % at 0.01,
// "45" for 45° at 1), or, without an increment or past 100000 of them, evenly spaced steps from `lower`. Each
// position it reports is stepped and clamped by `steppedValue` before it becomes the value. The value's text
// is never cut short; a long title is.
class FMWEditorSliderRow : public QWidget {
    Q_OBJECT
public:
    struct Bounds {
        double lower;
        double upper;
    };

    FMWEditorSliderRow(const QString& title, double value, Bounds bounds, double increment,
                       std::function<QString(double)> valueText, QWidget* parent = nullptr);

    double value() const { return m_value; }
    // Shows `value` as it is (what the owner stores); no signal.
    void setValue(double value);
    // What a drag to `position` does: steps, clamps, stores and reports the result when it differs.
    void setSliderPosition(double position);
    QString valueText() const;
    QSlider* slider() const { return m_slider; }
    kit::KitLabel* titleLabel() const { return m_title; }
    kit::KitLabel* valueLabel() const { return m_valueLabel; }

    // The stepped binding: `position` rounded to a whole multiple of `increment` (halves away from zero)
    // when `increment` is above 0, then clamped into [lower, upper].
    static double steppedValue(double position, Bounds bounds, double increment);

signals:
    void valueChanged(double value);

private:
    double positionValue(int position) const;
    int positionOf(double value) const;
    void refresh();

    kit::KitLabel* m_title;
    kit::KitLabel* m_valueLabel;
    QSlider* m_slider;
    Bounds m_bounds;
    double m_increment;
    std::function<QString(double)> m_valueText;
    double m_value;
    int m_steps;
    double m_scale = 0; // positions per unit of the value; 0: the positions are the steps from `lower`
    bool m_syncing = false;
};

// A sheet's first step before a document is loaded: the content centred, 24 inside, on the page colour.
class FMWEditorSetupSurface : public QWidget {
    Q_OBJECT
public:
    explicit FMWEditorSetupSurface(QWidget* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A white card (radius 16, at most 600 wide, centred on the page colour): a 34-point symbol, the title,
// the message and a "folder" button that is always there.
class FMWEditorEmptyState : public QWidget {
    Q_OBJECT
public:
    FMWEditorEmptyState(const QString& title, const QString& message, const QString& icon, const QString& actionTitle,
                        std::function<void()> action, QWidget* parent = nullptr);
    QAbstractButton* actionButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_card;
    QAbstractButton* m_button;
};

// A one-line note under a field: a warning triangle in gold when `isError`, else an info symbol in the
// secondary colour, before the message (11 medium), which wraps and is never cut.
class FMWValidationMessage : public QWidget {
    Q_OBJECT
public:
    FMWValidationMessage(const QString& message, bool isError, QWidget* parent = nullptr);
    QString message() const;
    bool isError() const { return m_error; }
    void setMessage(const QString& message, bool isError);
    kit::KitLabel* messageLabel() const { return m_label; }
    QString symbolName() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::KitLabel* m_label;
    bool m_error;
};

// A small capsule fact ("12 pages"): an optional symbol and the text (10 semibold, secondary) on #FFFDF7.
// It keeps its full width.
class FMWEditorStatusChip : public StatusBadge {
    Q_OBJECT
public:
    FMWEditorStatusChip(const QString& text, const std::optional<QString>& icon, QWidget* parent = nullptr)
        : StatusBadge(text, icon, chip(), parent)
    {}
};

// A visual editor's footer controls: the status chip, then the export button, 10 apart.
QWidget* editorFooter(FMWEditorStatusChip* chip, FMWEditorPrimaryButton* button);

} // namespace tolvane
