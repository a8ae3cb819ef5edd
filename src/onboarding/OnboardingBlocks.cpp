#include "onboarding/OnboardingBlocks.h"

#include "kit/Icons.h"
#include "kit/KitPaint.h"
#include "onboarding/showcase/ShowcaseColors.h"
#include "onboarding/showcase/SymbolMark.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {

using showcase::colorsOf;
using showcase::paintSymbol;

namespace {
constexpr int symbolSlot = 15;
} // namespace

bool passFlowKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->ignore();
        return true;
    default:
        return false;
    }
}

void OnboardingPrimaryButton::keyPressEvent(QKeyEvent* event)
{
    if (!passFlowKey(event))
        QAbstractButton::keyPressEvent(event);
}

void OnboardingSecondaryButton::keyPressEvent(QKeyEvent* event)
{
    if (!passFlowKey(event))
        QAbstractButton::keyPressEvent(event);
}

OnboardingPrimaryButton::OnboardingPrimaryButton(const QString& title, const QString& icon,
                                                 std::function<void()> action, std::optional<qreal> fixedWidth,
                                                 bool showsProgress, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_fixedWidth(fixedWidth), m_showsProgress(showsProgress)
{
    setText(title);
    setAccessibleName(title);
    setFont(showcase::font(14, QFont::DemiBold));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (action)
        connect(this, &QAbstractButton::clicked, this, std::move(action));
}

void OnboardingPrimaryButton::setShowsProgress(bool shows)
{
    m_showsProgress = shows;
    update();
}

QSize OnboardingPrimaryButton::sizeHint() const
{
    if (m_fixedWidth)
        return {int(std::lround(*m_fixedWidth)), 40};
    const int content = symbolSlot + 8 + QFontMetrics(font()).horizontalAdvance(text());
    return {content + 32, 40};
}

void OnboardingPrimaryButton::paintEvent(QPaintEvent*)
{
    const showcase::Colors c = colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? (isDown() ? 0.8 : 1.0) : 0.4);
    painter.fillPath(kit::continuousRect(rect(), 12), c.navy);
    const int titleWidth = QFontMetrics(font()).horizontalAdvance(text());
    const qreal contentWidth = symbolSlot + 8 + titleWidth;
    const qreal x = (width() - contentWidth) / 2;
    const QRectF slot(x, (height() - symbolSlot) / 2.0, symbolSlot, symbolSlot);
    if (m_showsProgress) {
        // A still progress mark in the symbol's slot: the button keeps its width and the title stays put.
        QPen pen(c.white, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawArc(slot.adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
    } else {
        paintSymbol(painter, slot, m_icon, c.white);
    }
    painter.setPen(c.white);
    painter.setFont(font());
    painter.drawText(QRectF(slot.right() + 8, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        painter.setOpacity(1);
        kit::strokeShape(painter, kit::continuousRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 11),
                         kit::withOpacity(c.white, 0.6), 1.5);
    }
}

OnboardingSecondaryButton::OnboardingSecondaryButton(const QString& title, const QString& icon,
                                                     std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setText(title);
    setAccessibleName(title);
    setFont(showcase::font(13, QFont::Medium));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (action)
        connect(this, &QAbstractButton::clicked, this, std::move(action));
}

void OnboardingSecondaryButton::setTitleAndIcon(const QString& title, const QString& icon)
{
    setText(title);
    setAccessibleName(title);
    m_icon = icon;
    updateGeometry();
    update();
}

void OnboardingSecondaryButton::requestFocus()
{
    QPointer<OnboardingSecondaryButton> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->setFocus(Qt::OtherFocusReason);
    });
}

QSize OnboardingSecondaryButton::sizeHint() const
{
    const int content = 13 + 6 + QFontMetrics(font()).horizontalAdvance(text());
    return {content + 26 + 2 * ringRoom, 36 + 2 * ringRoom};
}

void OnboardingSecondaryButton::paintEvent(QPaintEvent*)
{
    const showcase::Colors c = colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).adjusted(ringRoom, ringRoom, -ringRoom, -ringRoom);
    painter.setOpacity(isEnabled() ? (isDown() ? 0.75 : 1.0) : 0.4);
    kit::paintFramedShape(painter, kit::continuousRect(face, 11), c.raised, c.border, 1);
    const int titleWidth = QFontMetrics(font()).horizontalAdvance(text());
    const qreal x = face.left() + (face.width() - (13 + 6 + titleWidth)) / 2;
    paintSymbol(painter, QRectF(x, face.center().y() - 6.5, 13, 13), m_icon, c.textSecondary);
    painter.setPen(c.textSecondary);
    painter.setFont(font());
    painter.drawText(QRectF(x + 19, face.top(), titleWidth + 1, face.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
    if (hasFocus()) {
        painter.setOpacity(1);
        kit::strokeShape(painter, kit::continuousRect(face.adjusted(-1.25, -1.25, 1.25, 1.25), 12), c.navy, 1.5);
    }
}

void OnboardingSecondaryButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    update();
}

void OnboardingSecondaryButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

OnboardingIdentityHeader::OnboardingIdentityHeader(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(u"Tolvane"_s);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OnboardingIdentityHeader::sizeHint() const
{
    return {36 + 11 + QFontMetrics(showcase::font(19, QFont::DemiBold)).horizontalAdvance(u"Tolvane"_s) + 2, 36};
}

void OnboardingIdentityHeader::paintEvent(QPaintEvent*)
{
    const showcase::Colors c = colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    TolvaneIconImage::paint(painter, QRectF(0, 0, 36, 36), u"AppLogo"_s, u"app.fill"_s, c.navy);
    painter.setFont(showcase::font(19, QFont::DemiBold));
    painter.setPen(c.textPrimary);
    painter.drawText(QRectF(47, 0, width() - 47, height()), Qt::AlignVCenter | Qt::AlignLeft, u"Tolvane"_s);
}

OnboardingHero::OnboardingHero(Kind kind, const QString& name, qreal size, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_name(name), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OnboardingHero::sizeHint() const
{
    const int edge = int(std::ceil(std::max<qreal>(m_size, 120)));
    return {edge, edge};
}

void OnboardingHero::paintEvent(QPaintEvent*)
{
    const showcase::Colors c = colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(QPointF(width() / 2.0 - m_size / 2, height() / 2.0 - m_size / 2), QSizeF(m_size, m_size));
    switch (m_kind) {
    case Kind::asset:
        TolvaneIconImage::paint(painter, square, m_name, u"app.fill"_s, c.navy);
        break;
    case Kind::symbol: {
        const qreal glyph = symbolSize();
        paintSymbol(painter, QRectF(square.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), m_name,
                    c.navy);
        break;
    }
    case Kind::appMark:
        TolvaneIconImage::paint(painter, square, u"AppLogo"_s, u"app.fill"_s, c.navy);
        break;
    }
}

} // namespace tolvane
