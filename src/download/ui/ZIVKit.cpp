/*
 * Turns download readings into text and draws the page's small widgets: buttons, progress bar,
 * note, disclosure and spinner. The functions in ziv take optional values and answer a missing one
 * with a placeholder text or width, or with no value. A fraction such as progressFraction yields
 * is written out by formatPercent and painted by ZIVProgressBar by way of progressFillWidth. The
 * disclosure keeps its chevron, content and accessible description in step through setExpanded,
 * which both its constructor and its toggle's clicks call.
 */
#include "download/ui/ZIVKit.h"

#include "kit/Icons.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "platform/Fonts.h"
#include "platform/Formatters.h"
#include "platform/Palette.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {

using namespace kit::colors;

namespace ziv {
namespace {
// 2^63 as a double: values from here on have no whole-number form in 64 bits.
constexpr double wholeLimit = 9223372036854775808.0;
} // namespace

QString formatClockDuration(std::optional<double> seconds)
{
    // NaN passes both range comparisons, so only the isfinite test keeps it from the conversion to
    // qint64, which is undefined for NaN and for values out of range.
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0 || *seconds >= wholeLimit)
        return u"--:--"_s;
    // Fractions are cut, not rounded: 59.9 gives 0:59. The leading part has no padding, so 75
    // gives 1:15 and 3725 gives 1:02:05.
    const qint64 s = qint64(*seconds);
    if (s < 3600)
        return u"%1:%2"_s.arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return u"%1:%2:%3"_s.arg(s / 3600)
        .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString formatTransferRate(std::optional<double> bytesPerSecond)
{
    if (!bytesPerSecond || !std::isfinite(*bytesPerSecond) || *bytesPerSecond <= 0 || *bytesPerSecond >= wholeLimit)
        return u"--"_s;
    return format::byteCount(qint64(*bytesPerSecond)) + u"/s"_s;
}

QString formatTimeLeft(std::optional<int> seconds)
{
    if (!seconds || *seconds < 1)
        return u"Calculating\u2026"_s;
    // Hours are not split off: 125 gives 2m 5s, 7200 gives 120m 0s.
    if (*seconds >= 60)
        return u"%1m %2s"_s.arg(*seconds / 60).arg(*seconds % 60);
    return u"%1s"_s.arg(*seconds);
}

QString formatPercent(std::optional<double> fraction)
{
    if (!fraction)
        return u"--"_s;
    const double percent = std::round(*fraction * 100); // std::round: halves away from zero
    // std::round passes NaN and infinity through, so this test can come after it. The fraction
    // isn't clamped here: 0.456 gives 46%, 1.2 gives 120%.
    if (!std::isfinite(percent) || std::fabs(percent) >= wholeLimit)
        return u"--"_s;
    return QString::number(qint64(percent)) + u'%';
}

qreal progressFillWidth(std::optional<double> fraction, qreal width)
{
    // An unknown fraction shows a short stub, 12 of a 200 wide track, which sets it apart from 0,
    // where nothing is filled.
    if (!fraction)
        return 0.06 * width;
    // Callers pass 0 to 1; anything else is held to the track.
    return std::clamp(*fraction, 0.0, 1.0) * width;
}

bool clickOnReturn(QAbstractButton* button, QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // A disabled button isn't clicked, but the key still counts as handled, so it doesn't go on to
    // a parent widget.
    if (button->isEnabled())
        button->click();
    event->accept();
    return true;
}

std::optional<double> progressFraction(std::optional<qint64> downloaded, std::optional<qint64> total)
{
    // A total below 1 counts as unknown, which also rules out a division by zero.
    if (!downloaded || !total || *total < 1)
        return std::nullopt;
    // Both are converted first, since whole-number division would give 0 until the end. More bytes
    // than announced are held at 1: 1200 of 1000 gives 1.0, not 1.2.
    return std::min(1.0, double(*downloaded) / double(*total));
}
} // namespace ziv

// ------------------------------------------------------------------------------------------------- buttons

namespace {
// The page's buttons: unavailable they are disabled; Return and Enter press them.
kit::Button::Behaviour pageButton() { return {Qt::StrongFocus, false, false, true}; }
} // namespace

ZIVPrimaryButton::ZIVPrimaryButton(const QString& title, const QString& icon, bool isDisabled,
                                   std::function<void()> action, QWidget* parent)
    : kit::Button(title, icon, Style::pagePrimary, std::move(action), parent)
{
    setBehaviour(pageButton());
    setUnavailable(isDisabled);
}

ZIVSecondaryButton::ZIVSecondaryButton(const QString& title, const QString& icon, bool isDisabled,
                                       std::function<void()> action, QWidget* parent)
    : kit::Button(title, icon, Style::pageSecondary, std::move(action), parent)
{
    setBehaviour(pageButton());
    setUnavailable(isDisabled);
}

ZIVOutlineIconButton::ZIVOutlineIconButton(const QString& icon, std::optional<QString> assetName, const QColor& tint,
                                           const QString& accessibleName, std::function<void()> action, QWidget* parent)
    : kit::IconButton(icon, tint, round(kit::withOpacity(ink(), 0.55), true), {Qt::StrongFocus, true, true},
                      std::move(action), parent)
{
    setAsset(std::move(assetName));
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
}

// ------------------------------------------------------------------------------------- badge, bar, note

ZIVProgressBar::ZIVProgressBar(std::optional<double> fraction, QWidget* parent) : QWidget(parent), m_fraction(fraction)
{
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ZIVProgressBar::setFraction(std::optional<double> fraction)
{
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    update();
}

void ZIVProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    painter.fillPath(kit::capsule(track), kit::withOpacity(disabledFill(), 0.5));
    const qreal fill = ziv::progressFillWidth(m_fraction, track.width());
    if (fill > 0)
        painter.fillPath(kit::capsule(QRectF(track.topLeft(), QSizeF(fill, track.height()))), ink());
}

ZIVInfoNote::ZIVInfoNote(const QString& message, const QString& icon, const QColor& tint, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_tint(tint)
{
    auto* line = kit::row(6, this);
    line->setAlignment(Qt::AlignTop);
    auto* symbol = kit::symbol(icon, 12, tint);
    // Held at the top so that the symbol stays beside the first line when the message takes up
    // several.
    line->addWidget(symbol, 0, Qt::AlignTop);
    m_message = kit::label(message, 12, QFont::Medium, tint);
    line->addWidget(m_message, 1);
}

QString ZIVInfoNote::message() const { return m_message->text(); }
void ZIVInfoNote::setMessage(const QString& message) { m_message->setText(message); }

// ------------------------------------------------------------------------------------------- disclosure

namespace {
// The chevron of a disclosure, turned down while open.
class Chevron : public QWidget {
public:
    explicit Chevron(const QColor& tint, QWidget* parent = nullptr) : QWidget(parent), m_tint(tint)
    {
        setFixedSize(12, 12);
    }
    void setOpen(bool open)
    {
        m_open = open;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the centre of the 12 × 12 widget, so the turn is about that centre.
        // A positive angle is clockwise in Qt's coordinates, so 90 degrees takes the
        // right-pointing chevron to a down-pointing one.
        painter.translate(6, 6);
        if (m_open)
            painter.rotate(90);
        TolvaneIconImage::paint(painter, QRectF(-6, -6, 12, 12), std::nullopt, u"chevron.right"_s, m_tint);
    }

private:
    QColor m_tint;
    bool m_open = false;
};

// The disclosure's row: chevron and label; a click, Space or Return toggles.
class DisclosureToggle : public QAbstractButton {
public:
    DisclosureToggle(Chevron* chevron, QWidget* label, QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto* line = kit::row(6, this);
        line->setContentsMargins(0, 2, 0, 2);
        line->addWidget(chevron, 0, Qt::AlignVCenter);
        line->addWidget(label, 0, Qt::AlignVCenter);
        line->addStretch(1);
        // Mouse events over the chevron and the label go straight to the button beneath, whatever
        // the label widget would do with them.
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!ziv::clickOnReturn(this, event))
            QAbstractButton::keyPressEvent(event);
    }
    // Only the focus ring is drawn here; chevron and label paint themselves as child widgets.
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::paintFocusRing(painter, QRectF(rect()), 6, kit::withOpacity(ink(), 0.45));
    }
};
} // namespace

ZIVDisclosure::ZIVDisclosure(QWidget* label, QWidget* content, int contentTop, bool expanded, QWidget* parent)
    : QWidget(parent), m_content(content)
{
    auto* chevron = new Chevron(muted());
    m_chevron = chevron;
    m_toggle = new DisclosureToggle(chevron, label);
    auto* stack = kit::column(0, this);
    stack->addWidget(m_toggle);
    // The holder carries the gap above the content as its top margin, so hiding it takes the gap
    // away too. Below, m_content is set to the holder in place of the widget passed in.
    auto* holder = new QWidget;
    auto* holderLayout = kit::column(0, holder);
    holderLayout->setContentsMargins(0, contentTop, 0, 0);
    holderLayout->addWidget(content);
    stack->addWidget(holder);
    m_content = holder;
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    // setExpanded returns early when nothing changes, so the flag first gets the opposite value:
    // the call then runs in full and sets chevron, visibility and description for the starting
    // state. It uses m_chevron, m_content and m_toggle, so all three must be set by now.
    m_expanded = !expanded;
    setExpanded(expanded);
}

void ZIVDisclosure::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    static_cast<Chevron*>(m_chevron)->setOpen(expanded);
    m_content->setVisible(expanded);
    ziv::relayoutFrom(m_content);
    m_toggle->setAccessibleDescription(expanded ? u"Expanded"_s : u"Collapsed"_s);
}

namespace {
QWidget* copyRow(std::function<void()> onCopy)
{
    auto* row = new QWidget;
    auto* line = kit::row(8, row);
    line->addWidget(new ZIVSecondaryButton(u"Copy Technical Details"_s, u"doc.on.doc"_s, false, std::move(onCopy)));
    line->addStretch(1);
    return row;
}
} // namespace

ZIVTechnicalDetailsDisclosure::ZIVTechnicalDetailsDisclosure(std::function<void()> onCopy, bool expanded,
                                                             QWidget* parent)
    : ZIVDisclosure(kit::label(u"Technical details"_s, 11, QFont::DemiBold, muted(), kit::KitLabel::Lines::single),
                    copyRow(std::move(onCopy)), 8, expanded, parent)
{
    // The button made by copyRow is found here because the base constructor has already built the
    // content; findChild also searches nested children, so the holder around the row doesn't
    // matter.
    m_copy = content()->findChild<kit::Button*>();
    toggleButton()->setAccessibleName(u"Technical details"_s);
}

ZIVSpinner::ZIVSpinner(QWidget* parent) : ActivitySpinner(Style::ring, slate(), 16, parent)
{
    // The ring has no text, so this name is what a screen reader can announce.
    setAccessibleName(u"In progress"_s);
}

} // namespace tolvane
