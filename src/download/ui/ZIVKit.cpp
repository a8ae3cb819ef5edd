#include "download/ui/ZIVKit.h"

#include "kit/Icons.h"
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

namespace ziv {
QColor ink() { return colorFromHex(u"24304A"); }
QColor grey() { return colorFromHex(u"687083"); }
QColor muted() { return colorFromHex(u"8C8678"); }
QColor lightFill() { return colorFromHex(u"FFFDF8"); }
QColor rowFill() { return colorFromHex(u"FFFDF7"); }
QColor hairline() { return colorFromHex(u"E7DCC8"); }
QColor disabledFill() { return colorFromHex(u"D8D0C1"); }
QColor red() { return colorFromHex(u"B84A3F"); }
QColor gold() { return colorFromHex(u"C08B18"); }
QColor cardBackground() { return colorFromHex(u"FFFFFF"); }
QColor pageBackground() { return colorFromHex(u"FBF8F1"); }

namespace {
// 2^63 as a double: values from here on have no whole-number form in 64 bits.
constexpr double wholeLimit = 9223372036854775808.0;
} // namespace

QString formatClockDuration(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0 || *seconds >= wholeLimit)
        return u"--:--"_s;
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
    if (*seconds >= 60)
        return u"%1m %2s"_s.arg(*seconds / 60).arg(*seconds % 60);
    return u"%1s"_s.arg(*seconds);
}

QString formatPercent(std::optional<double> fraction)
{
    if (!fraction)
        return u"--"_s;
    const double percent = std::round(*fraction * 100); // std::round: halves away from zero
    if (!std::isfinite(percent) || std::fabs(percent) >= wholeLimit)
        return u"--"_s;
    return QString::number(qint64(percent)) + u'%';
}

qreal progressFillWidth(std::optional<double> fraction, qreal width)
{
    if (!fraction)
        return 0.06 * width;
    // Callers pass 0 to 1; anything else is held to the track.
    return std::clamp(*fraction, 0.0, 1.0) * width;
}

void relayoutFrom(QWidget* widget)
{
    for (QWidget* up = widget; up; up = up->parentWidget()) {
        if (up->layout())
            up->layout()->invalidate();
        up->updateGeometry();
        if (up->isWindow())
            break;
    }
}

bool clickOnReturn(QAbstractButton* button, QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    if (button->isEnabled())
        button->click();
    event->accept();
    return true;
}

std::optional<double> progressFraction(std::optional<qint64> downloaded, std::optional<qint64> total)
{
    if (!downloaded || !total || *total < 1)
        return std::nullopt;
    return std::min(1.0, double(*downloaded) / double(*total));
}
} // namespace ziv

// ------------------------------------------------------------------------------------------------- buttons

namespace {
KitButton::Look buttonLook(ZIVButton::Kind kind)
{
    if (kind == ZIVButton::Kind::primary) {
        return {Qt::white,
                ziv::ink(),
                kit::withOpacity(Qt::white, 0.24),
                12,
                13,
                8,
                true,
                std::nullopt,
                0,
                0,
                ziv::disabledFill(),
                QColor(Qt::white)};
    }
    // The secondary's disabled face keeps its colours; the whole button fades to half (the opacity effect).
    return {ziv::ink(), ziv::lightFill(), ziv::hairline(), 12, 13, 8, true, std::nullopt, 0,
            0,          ziv::lightFill(), ziv::ink()};
}
} // namespace

ZIVButton::ZIVButton(Kind kind, const QString& title, const QString& icon, bool isDisabled,
                     std::function<void()> action, QWidget* parent)
    : KitButton(title, icon, buttonLook(kind), {}, parent), m_kind(kind), m_action(std::move(action))
{
    setAccessibleName(title);
    // Every click path (mouse, keys, click()) arrives here; a disabled button gets none.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isEnabled() && m_action)
            m_action();
    });
    setDisabled(isDisabled);
}

void ZIVButton::setDisabled(bool disabled)
{
    setEnabled(!disabled);
    setFocusPolicy(disabled ? Qt::NoFocus : Qt::StrongFocus);
    if (m_kind != Kind::secondary)
        return;
    if (disabled) {
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.5);
        setGraphicsEffect(fade);
    } else {
        setGraphicsEffect(nullptr);
    }
}

void ZIVButton::setTitle(const QString& title)
{
    if (title == text())
        return;
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

void ZIVButton::paintEvent(QPaintEvent* event)
{
    KitButton::paintEvent(event);
    // The kit draws no border on a face of its own; the faded secondary keeps its hairline.
    if (m_kind == Kind::secondary && !isEnabled()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = kit::continuousRect(QRectF(rect()), 12);
        painter.setClipPath(shape);
        kit::strokeShape(painter, shape, ziv::hairline(), 1);
    }
}

void ZIVButton::keyPressEvent(QKeyEvent* event)
{
    if (!ziv::clickOnReturn(this, event))
        KitButton::keyPressEvent(event);
}

void ZIVOutlineIconButton::keyPressEvent(QKeyEvent* event)
{
    if (!ziv::clickOnReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}

ZIVOutlineIconButton::ZIVOutlineIconButton(const QString& icon, std::optional<QString> assetName, const QColor& tint,
                                           const QString& accessibleName, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_assetName(std::move(assetName)), m_tint(tint)
{
    setFixedSize(26, 26);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    if (action)
        connect(this, &QAbstractButton::clicked, this, std::move(action));
}

void ZIVOutlineIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(KitButton::stateOpacity(*this));
    const QRectF bounds(rect());
    QPainterPath circle;
    circle.addEllipse(bounds);
    painter.setClipPath(circle);
    painter.fillPath(circle, kit::withOpacity(m_tint, 0.10));
    const QRectF iconRect(bounds.center() - QPointF(7, 7), QSizeF(14, 14));
    TolvaneIconImage::paint(painter, iconRect, m_assetName, m_icon, m_tint);
    if (hasFocus())
        kit::paintFocusRing(painter, bounds, 13, kit::withOpacity(ziv::ink(), 0.55));
}

// ------------------------------------------------------------------------------------- badge, bar, note

ZIVStatusBadge::ZIVStatusBadge(const QString& text, const QColor& tint, QWidget* parent)
    : QWidget(parent), m_text(text), m_tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void ZIVStatusBadge::set(const QString& text, const QColor& tint)
{
    if (text == m_text && tint == m_tint)
        return;
    const bool resized = text != m_text;
    m_text = text;
    m_tint = tint;
    setAccessibleName(text);
    if (resized)
        updateGeometry();
    update();
}

QSize ZIVStatusBadge::sizeHint() const
{
    const QFontMetricsF metrics(fonts::ui(11, QFont::DemiBold));
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 20, int(std::ceil(metrics.height())) + 8};
}

void ZIVStatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = kit::capsule(QRectF(rect()));
    kit::paintFramedShape(painter, shape, kit::withOpacity(m_tint, 0.10), kit::withOpacity(m_tint, 0.18));
    painter.setFont(fonts::ui(11, QFont::DemiBold));
    painter.setPen(m_tint);
    painter.drawText(QRectF(rect()), Qt::AlignCenter, m_text);
}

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
    painter.fillPath(kit::capsule(track), kit::withOpacity(ziv::disabledFill(), 0.5));
    const qreal fill = ziv::progressFillWidth(m_fraction, track.width());
    if (fill > 0)
        painter.fillPath(kit::capsule(QRectF(track.topLeft(), QSizeF(fill, track.height()))), ziv::ink());
}

ZIVInfoNote::ZIVInfoNote(const QString& message, const QString& icon, const QColor& tint, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_tint(tint)
{
    auto* line = kit::row(6, this);
    line->setAlignment(Qt::AlignTop);
    auto* symbol = kit::symbol(icon, 12, tint);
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
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::paintFocusRing(painter, QRectF(rect()), 6, kit::withOpacity(ziv::ink(), 0.45));
    }
};
} // namespace

ZIVDisclosure::ZIVDisclosure(QWidget* label, QWidget* content, int contentTop, bool expanded, QWidget* parent)
    : QWidget(parent), m_content(content)
{
    auto* chevron = new Chevron(ziv::muted());
    m_chevron = chevron;
    m_toggle = new DisclosureToggle(chevron, label);
    auto* stack = kit::column(0, this);
    stack->addWidget(m_toggle);
    auto* holder = new QWidget;
    auto* holderLayout = kit::column(0, holder);
    holderLayout->setContentsMargins(0, contentTop, 0, 0);
    holderLayout->addWidget(content);
    stack->addWidget(holder);
    m_content = holder;
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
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
    : ZIVDisclosure(kit::label(u"Technical details"_s, 11, QFont::DemiBold, ziv::muted(), kit::KitLabel::Lines::single),
                    copyRow(std::move(onCopy)), 8, expanded, parent)
{
    m_copy = content()->findChild<ZIVButton*>();
    toggleButton()->setAccessibleName(u"Technical details"_s);
}

// ------------------------------------------------------------------------------------------------ spinner

namespace {
std::optional<qreal>& fixedPhase()
{
    static std::optional<qreal> phase;
    return phase;
}
} // namespace

void ZIVSpinner::setFixedPhaseForShots(std::optional<qreal> phase) { fixedPhase() = phase; }

ZIVSpinner::ZIVSpinner(QWidget* parent) : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    setFixedSize(16, 16);
    setAccessibleName(u"In progress"_s);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(900);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

bool ZIVSpinner::isSpinning() const { return m_animation->state() == QAbstractAnimation::Running; }

void ZIVSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!fixedPhase())
        m_animation->start();
}

void ZIVSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}

void ZIVSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal phase = fixedPhase().value_or(m_animation->currentValue().toReal());
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(kit::withOpacity(ziv::grey(), 0.2), 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(ziv::grey(), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, int(-phase * 360 * 16) + 90 * 16, 100 * 16);
}

} // namespace tolvane
