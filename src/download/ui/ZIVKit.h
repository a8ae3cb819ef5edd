#pragma once

// The Download Videos page's own small kit: the filled and outlined text buttons, the round icon button, the
// segmented choice row, the capsule badge, the thin progress bar, the icon note, the "Technical details"
// disclosure and the small spinner, plus the four text formatters of durations, rates, time left and percentages.

#include "kit/Buttons.h"
#include "kit/ChoiceRow.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QVariantAnimation;

namespace tolvane {

class TolvaneIconTile;
namespace kit {
class KitLabel;
}

namespace ziv {
// The palette of the download screens.
QColor ink(); // #24304A
QColor grey(); // #687083
QColor muted(); // #8C8678
QColor lightFill(); // #FFFDF8
QColor rowFill(); // #FFFDF7
QColor hairline(); // #E7DCC8
QColor disabledFill(); // #D8D0C1
QColor red(); // #B84A3F
QColor gold(); // #C08B18
QColor cardBackground(); // #FFFFFF
QColor pageBackground(); // #FBF8F1

// "--:--" for nothing, a non-finite or non-positive value; "m:ss" below an hour, else "h:mm:ss".
QString formatClockDuration(std::optional<double> seconds);
// "--" for nothing or a non-positive rate; the byte count of the whole bytes, then "/s".
QString formatTransferRate(std::optional<double> bytesPerSecond);
// "Calculating…" below 1; "Ns" below a minute; "Mm Ss" from a minute on (no hours part).
QString formatTimeLeft(std::optional<int> seconds);
// "--" for nothing; the percentage rounded half away from zero, then "%" (not clamped).
QString formatPercent(std::optional<double> fraction);
// The width of the bar's fill: the fraction of `width`, or a 6 % stub when the fraction is unknown.
qreal progressFillWidth(std::optional<double> fraction, qreal width);
// Where the download's share done is known: downloaded over total (total at least 1), capped at 1.
std::optional<double> progressFraction(std::optional<qint64> downloaded, std::optional<qint64> total);
} // namespace ziv

namespace ziv {
// The layouts from `widget` up to its window forget the sizes they measured: before a page is first shown Qt does
// not tell them when a piece comes, goes or changes.
void relayoutFrom(QWidget* widget);
// Return and Enter press a focused button as Space does; true when the key was one of them.
bool clickOnReturn(QAbstractButton* button, QKeyEvent* event);
} // namespace ziv

// The filled (primary) and outlined (secondary) text buttons: a symbol before a one-line 12 semibold title, inset
// 13 × 8, radius 12. A disabled one takes no click and no focus; the primary then shows only its grey fill, the
// secondary is drawn at half opacity.
class ZIVButton : public KitButton {
    Q_OBJECT
public:
    enum class Kind { primary, secondary };
    ZIVButton(Kind kind, const QString& title, const QString& icon, bool isDisabled, std::function<void()> action,
              QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    bool isDisabled() const { return !isEnabled(); }
    void setDisabled(bool disabled);
    void setTitle(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Kind m_kind;
    std::function<void()> m_action;
};

class ZIVPrimaryButton : public ZIVButton {
    Q_OBJECT
public:
    ZIVPrimaryButton(const QString& title, const QString& icon, bool isDisabled, std::function<void()> action,
                     QWidget* parent = nullptr)
        : ZIVButton(Kind::primary, title, icon, isDisabled, std::move(action), parent)
    {}
};

class ZIVSecondaryButton : public ZIVButton {
    Q_OBJECT
public:
    ZIVSecondaryButton(const QString& title, const QString& icon, bool isDisabled, std::function<void()> action,
                       QWidget* parent = nullptr)
        : ZIVButton(Kind::secondary, title, icon, isDisabled, std::move(action), parent)
    {}
};

// A 26-point circle filled with `tint` at 10 % holding the icon tile (the asset, else the symbol at 14 points in
// `tint`). Its accessible name says what it does.
class ZIVOutlineIconButton : public QAbstractButton {
    Q_OBJECT
public:
    ZIVOutlineIconButton(const QString& icon, std::optional<QString> assetName, const QColor& tint,
                         const QString& accessibleName, std::function<void()> action, QWidget* parent = nullptr);
    QString icon() const { return m_icon; }
    QColor tint() const { return m_tint; }
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_icon;
    std::optional<QString> m_assetName;
    QColor m_tint;
};

// The shared segmented choice row (kit/ChoiceRow.h): a click sets the option (also when already selected); a value
// outside the options shows none selected.
using ZIVChoiceChip = ChoiceChip;
using ZIVChoiceRowBase = ChoiceRowBase;
template <typename Option>
using ZIVChoiceRow = ChoiceRow<Option>;

// A capsule of 11 semibold text in `tint`, filled with the tint at 10 % and outlined at 18 %.
class ZIVStatusBadge : public QWidget {
    Q_OBJECT
public:
    ZIVStatusBadge(const QString& text, const QColor& tint, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QColor tint() const { return m_tint; }
    void set(const QString& text, const QColor& tint);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_tint;
};

// A 6-point bar: a track in D8D0C1 at 50 %, and the ink fill (progressFillWidth) from the leading edge.
class ZIVProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ZIVProgressBar(std::optional<double> fraction, QWidget* parent = nullptr);
    std::optional<double> fraction() const { return m_fraction; }
    void setFraction(std::optional<double> fraction);
    QSize sizeHint() const override { return {120, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> m_fraction;
};

// The symbol `icon` before `message`, 12 medium, both in `tint`; the text wraps.
class ZIVInfoNote : public QWidget {
    Q_OBJECT
public:
    ZIVInfoNote(const QString& message, const QString& icon, const QColor& tint, QWidget* parent = nullptr);
    QString message() const;
    void setMessage(const QString& message);
    QString icon() const { return m_icon; }
    QColor tint() const { return m_tint; }

private:
    QString m_icon;
    QColor m_tint;
    kit::KitLabel* m_message;
};

// A chevron row (a button) that shows or hides `content` below it; made collapsed unless told otherwise.
class ZIVDisclosure : public QWidget {
    Q_OBJECT
public:
    // `label` is the row's button face; `content` is shown only while expanded, `contentTop` points below the row.
    ZIVDisclosure(QWidget* label, QWidget* content, int contentTop, bool expanded = false, QWidget* parent = nullptr);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QAbstractButton* toggleButton() const { return m_toggle; }
    QWidget* content() const { return m_content; }

private:
    QAbstractButton* m_toggle;
    QWidget* m_content;
    QWidget* m_chevron;
    bool m_expanded = false;
};

// "Technical details" (11 semibold, muted) over a "Copy Technical Details" button.
class ZIVTechnicalDetailsDisclosure : public ZIVDisclosure {
    Q_OBJECT
public:
    explicit ZIVTechnicalDetailsDisclosure(std::function<void()> onCopy, bool expanded = false,
                                           QWidget* parent = nullptr);
    ZIVButton* copyButton() const { return m_copy; }

private:
    ZIVButton* m_copy = nullptr;
};

// A small indeterminate spinner: an arc turning on an animation. Shots hold it at a fixed phase.
class ZIVSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ZIVSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }
    bool isSpinning() const;
    // Renderings stop every spinner at this phase (0 to 1).
    static void setFixedPhaseForShots(std::optional<qreal> phase);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_animation;
};

} // namespace tolvane
