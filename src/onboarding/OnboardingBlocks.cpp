/*
 * Builds the onboarding flow's buttons, its identity header and the large picture of a page. The
 * two button classes set up `kit::Button` with a style and a shared behaviour that includes
 * `passFlowKey`, while the header and the hero paint themselves. Both painters look their colours
 * up on each paint, so a repaint is enough to pick up changed ones.
 */
#include "onboarding/OnboardingBlocks.h"

#include "kit/Icons.h"
#include "kit/KitPaint.h"
#include "onboarding/showcase/ShowcaseColors.h"
#include "onboarding/showcase/SymbolMark.h"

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

// Ignoring the event lets Qt offer it to the parent widget, and the true result tells the caller
// to skip its own key handling. Other keys, such as Space and Tab, return false with the event
// untouched, so they keep their usual effect on a button.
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

namespace {
// The flow's buttons take the focus from clicks and Tab, show a pointing hand and pass the flow's keys on.
kit::Button::Behaviour flowButton() { return {Qt::StrongFocus, true, false, false, passFlowKey}; }
} // namespace

OnboardingPrimaryButton::OnboardingPrimaryButton(const QString& title, const QString& icon,
                                                 std::function<void()> action, std::optional<qreal> fixedWidth,
                                                 bool showsProgress, QWidget* parent)
    : kit::Button(title, icon, Style::onboardingPrimary, std::move(action), parent)
{
    setBehaviour(flowButton());
    // Widget widths are whole pixels, so a fractional width is rounded to the nearest one. Without
    // a value the button keeps the width its own layout asks for.
    if (fixedWidth)
        setFixedWidth(int(std::lround(*fixedWidth)));
    setShowsProgress(showsProgress);
}

OnboardingSecondaryButton::OnboardingSecondaryButton(const QString& title, const QString& icon,
                                                     std::function<void()> action, QWidget* parent)
    : kit::Button(title, icon, Style::onboardingSecondary, std::move(action), parent)
{
    setBehaviour(flowButton());
}

OnboardingIdentityHeader::OnboardingIdentityHeader(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(u"Tolvane"_s);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OnboardingIdentityHeader::sizeHint() const
{
    // The mark's 36, a gap of 11, the name's width and 2 spare. The font here must match the one
    // in `paintEvent`, or the name may be cut off.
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
    // The name starts at 47, the 36 wide mark plus the gap of 11 counted in `sizeHint`.
    painter.drawText(QRectF(47, 0, width() - 47, height()), Qt::AlignVCenter | Qt::AlignLeft, u"Tolvane"_s);
}

OnboardingHero::OnboardingHero(Kind kind, const QString& name, qreal size, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_name(name), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OnboardingHero::sizeHint() const
{
    // A small picture still gets the minimum box: a size of 90 gives an edge of 120, and
    // `paintEvent` then centres the 90 square with 15 free on each side.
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
        // The glyph is smaller than the square and shares its centre: at a size of 100 it is 62
        // wide and starts 19 inside the square.
        const qreal glyph = symbolSize();
        paintSymbol(painter, QRectF(square.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), m_name,
                    c.navy);
        break;
    }
    // The mark is fixed, so `m_name` has no effect for this kind.
    case Kind::appMark:
        TolvaneIconImage::paint(painter, square, u"AppLogo"_s, u"app.fill"_s, c.navy);
        break;
    }
}

} // namespace tolvane
