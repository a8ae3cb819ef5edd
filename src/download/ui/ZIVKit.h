#pragma once

// The Download Videos page's own small kit: the filled and outlined text buttons, the round icon button, the
// segmented choice row, the capsule badge, the thin progress bar, the icon note, the "Technical details"
// disclosure and the small spinner, plus the four text formatters of durations, rates, time left and percentages.

#include "kit/ActivitySpinner.h"
#include "kit/Buttons.h"
#include "kit/ChoiceRow.h"
#include "kit/KitPaint.h"
#include "kit/StatusBadge.h"
#include "platform/Palette.h"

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
// The kit's (kit/KitPaint.h).
using kit::relayoutFrom;
// Return and Enter press a focused button as Space does; true when the key was one of them.
bool clickOnReturn(QAbstractButton* button, QKeyEvent* event);
} // namespace ziv

// The filled (primary) and outlined (secondary) text buttons of the page: the kit's button in the page's faces;
// an unavailable one (setUnavailable) is disabled and takes no focus; Return and Enter press a focused one.
class ZIVPrimaryButton : public kit::Button {
    Q_OBJECT
public:
    ZIVPrimaryButton(const QString& title, const QString& icon, bool isDisabled, std::function<void()> action,
                     QWidget* parent = nullptr);
};

class ZIVSecondaryButton : public kit::Button {
    Q_OBJECT
public:
    ZIVSecondaryButton(const QString& title, const QString& icon, bool isDisabled, std::function<void()> action,
                       QWidget* parent = nullptr);
};

// The kit's round icon button: a 26-point circle filled with `tint` at 10 % holding the icon tile (the asset,
// else the symbol at 14 points in `tint`). Its accessible name says what it does; Return and Enter press it.
class ZIVOutlineIconButton : public kit::IconButton {
    Q_OBJECT
public:
    ZIVOutlineIconButton(const QString& icon, std::optional<QString> assetName, const QColor& tint,
                         const QString& accessibleName, std::function<void()> action, QWidget* parent = nullptr);
};

// The shared segmented choice row (kit/ChoiceRow.h): a click sets the option (also when already selected); a value
// outside the options shows none selected.
using ZIVChoiceChip = ChoiceChip;
using ZIVChoiceRowBase = ChoiceRowBase;
template <typename Option>
using ZIVChoiceRow = ChoiceRow<Option>;

// The kit's tinted status badge (kit/StatusBadge.h).
using ZIVStatusBadge = StatusBadge;

// A 6-point bar: a track in the disabled fill at 50 %, and the ink fill (progressFillWidth) from the leading edge.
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
    kit::Button* copyButton() const { return m_copy; }

private:
    kit::Button* m_copy = nullptr;
};

// The kit's ring spinner (kit/ActivitySpinner.h) in slate, 16 square, read out as "In progress".
class ZIVSpinner : public ActivitySpinner {
    Q_OBJECT
public:
    explicit ZIVSpinner(QWidget* parent = nullptr);
};

} // namespace tolvane
