/*
 * Builds the kit's cards and small page pieces from labels in box layouts, with surfaces painted
 * by hand from stored colours. BentoCard paints the card surface and holds a content area.
 * ContentCard fills that area with a header and a body that stays hidden until content is set,
 * while ClickableCard adds input handling and paints a focus ring over the base card. Mouse,
 * keyboard and accessibility presses all end in ClickableCard::click(). The pill, note and divider
 * are independent widgets that draw their own background or line.
 */
#include "kit/Cards.h"

#include "kit/Icons.h"
#include "kit/KitAccessible.h"
#include "kit/KitPaint.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/SymbolCatalog.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace tolvane {

using kit::KitLabel;

PageHeader::PageHeader(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);
    // The labels are created without a parent; adding them to a layout already installed on this
    // widget makes them its children.
    m_title = new KitLabel(title, fonts::ui(20, QFont::DemiBold), palette::textPrimary(), KitLabel::Lines::wrap);
    m_subtitle = new KitLabel(subtitle, fonts::ui(13), palette::textSecondary(), KitLabel::Lines::wrap);
    stack->addWidget(m_title);
    stack->addWidget(m_subtitle);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
}

BentoCard::BentoCard(const QColor& background, const QColor& border, QWidget* parent)
    : QWidget(parent), m_background(background), m_border(border)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(padding, padding, padding, padding);
    outer->setSpacing(0);
    m_contentArea = new QWidget(this);
    outer->addWidget(m_contentArea);
    // The stretch below the content area takes spare height, so when a grid or row makes the card
    // taller than its content, the content stays at the top.
    outer->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void BentoCard::setContent(QWidget* content) { kit::setAreaContent(m_contentArea, content); }

void BentoCard::setContentLayout(QLayout* layout) { kit::setAreaLayout(m_contentArea, layout); }

void BentoCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath shape = kit::continuousRect(bounds, cornerRadius);
    // The clip is set before anything is painted, so the shadows and strokes that follow cannot
    // spill into the corners outside the rounded shape.
    painter.setClipPath(shape);
    // The shadows lie under the fill and inside the final clip: only a translucent background shows them.
    if (m_background.alpha() < 255) {
        kit::paintShadow(painter, shape, kit::withOpacity(Qt::black, 0.055), 18, QPointF(0, 10));
        kit::paintShadow(painter, shape, kit::withOpacity(Qt::black, 0.025), 4, QPointF(0, 1));
    }
    painter.fillPath(shape, m_background);
    kit::strokeShape(painter, shape, m_border, 1.15);
    // The inner line runs 1 inside the edge on every side, so it sits beside the border rather
    // than on top of it.
    kit::strokeShape(painter, kit::continuousRect(bounds.adjusted(1, 1, -1, -1), cornerRadius),
                     kit::withOpacity(Qt::white, 0.45), 1);
    // Screen blending can only lighten what is already there, so this last stroke brightens the
    // border along the same path instead of replacing its colour. It has to follow the other
    // strokes, which need normal blending.
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    kit::strokeShape(painter, shape, kit::withOpacity(Qt::white, 0.92), 1);
}

ContentCard::ContentCard(const QString& title, const QString& icon, std::optional<QString> iconAssetName,
                         const QString& subtitle, const QColor& accent, const QColor& background, const QColor& border,
                         QWidget* parent)
    : BentoCard(background, border, parent), m_accent(accent)
{
    auto* stack = new QVBoxLayout;
    stack->setSpacing(15);
    m_stack = stack;

    auto* header = new QHBoxLayout;
    header->setSpacing(11);
    m_icon = new IconTile(icon, palette::textPrimary(), std::move(iconAssetName));
    header->addWidget(m_icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new KitLabel(title, fonts::ui(16, QFont::DemiBold), palette::textPrimary(), KitLabel::Lines::wrap);
    m_subtitle = new KitLabel(subtitle, fonts::ui(13), palette::textSecondary(), KitLabel::Lines::wrap);
    m_subtitle->setLineSpacing(2);
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    header->addLayout(texts, 0);
    header->addSpacerItem(new QSpacerItem(10, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    stack->addLayout(header);

    m_body = new QWidget;
    // A hidden widget takes no room in a box layout, nor does the spacing next to it, so a card
    // with only a header has no empty 15 below it.
    m_body->setVisible(false);
    stack->addWidget(m_body);
    // The base version is named explicitly because this class has its own setContentLayout(),
    // which targets m_body. Calling that one here would try to put the stack inside a widget that
    // the stack itself contains.
    BentoCard::setContentLayout(stack);
    setAccessibleName(title);
}

void ContentCard::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    // An empty subtitle is hidden rather than left blank, which also drops the 4 of spacing under
    // the title.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

// Replaces the body only and leaves the header alone. The base method is not virtual, so a call
// through a BentoCard pointer reaches the whole content area instead.
void ContentCard::setContent(QWidget* content)
{
    kit::setAreaContent(m_body, content);
    m_body->setVisible(true);
}

void ContentCard::setContentLayout(QLayout* layout)
{
    kit::setAreaLayout(m_body, layout);
    m_body->setVisible(true);
}

StatusPill::StatusPill(const QString& text, bool isOn, bool onDark, QWidget* parent)
    : QWidget(parent), m_text(text), m_isOn(isOn), m_onDark(onDark)
{
    setFont(fonts::ui(11, QFont::DemiBold));
    // Fixed in both directions: layouts give the pill exactly its size hint, which therefore has
    // to follow the text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

StatusPill::Colors StatusPill::colors(bool isOn, bool onDark)
{
    // On a dark surface isOn makes no difference; the set is the same for both states.
    if (onDark)
        return {Qt::white, kit::withOpacity(Qt::white, 0.14), kit::withOpacity(Qt::white, 0.22)};
    const QColor& base = isOn ? palette::textPrimary() : palette::textTertiary();
    return {base, kit::withOpacity(base, 0.10), kit::withOpacity(base, 0.18)};
}

void StatusPill::setOn(bool on)
{
    m_isOn = on;
    // Only the colours depend on the state, so a repaint is enough and the layout is not
    // disturbed.
    update();
}

void StatusPill::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    // The width depends on the text, so the layout must ask for the size hint again; update()
    // alone would draw the new text in the old width.
    updateGeometry();
    update();
}

QSize StatusPill::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The text gets 10 on each side and 5 above and below. Rounding up keeps fractional widths
    // from being cut: an advance of 40.3 gives 60.3, so the pill is 61 wide.
    return {int(std::ceil(metrics.horizontalAdvance(m_text) + 20)), int(std::ceil(metrics.height() + 10))};
}

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Colors c = colors(m_isOn, m_onDark);
    kit::paintFramedShape(painter, kit::capsule(QRectF(rect())), c.fill, c.stroke);
    painter.setPen(c.text);
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

InfoNote::InfoNote(const QString& message, const QString& icon, QWidget* parent) : QWidget(parent)
{
    const QFont font = fonts::ui(12, QFont::Medium);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(6);
    // The symbol sits on the first line, as tall as the text's capitals and a little more.
    const QFontMetricsF metrics(font);
    // A 12-pixel font gives a symbol 14 square. If the font's line height is 18, the top margin
    // below is (18 - 14) / 2 = 2, which centres the symbol on the first line.
    const int side = font.pixelSize() + 2;
    auto* symbol = new TolvaneIconImage(std::nullopt, icon, palette::textSecondary());
    symbol->setFixedSize(side, side);
    auto* symbolBox = new QVBoxLayout;
    symbolBox->setContentsMargins(0, int(std::lround((metrics.height() - side) / 2)), 0, 0);
    symbolBox->addWidget(symbol);
    // When the message wraps, the extra height goes below the symbol, so it stays beside the first
    // line.
    symbolBox->addStretch(1);
    row->addLayout(symbolBox);
    m_message = new KitLabel(message, font, palette::textSecondary(), KitLabel::Lines::wrap);
    m_message->setLineSpacing(2);
    row->addWidget(m_message, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(message);
}

void InfoNote::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintFramedShape(painter, kit::continuousRect(QRectF(rect()), 13), palette::softSurface(), palette::border());
}

DividerLine::DividerLine(Qt::Orientation orientation, QWidget* parent) : QWidget(parent)
{
    if (orientation == Qt::Vertical) {
        // The thickness is fixed and the other direction expands, so the 1 by 1 size hint is just
        // a starting point for the length.
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

void DividerLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette::border());
}

ClickableCard::ClickableCard(const QColor& background, const QColor& border, std::function<void()> action,
                             QWidget* parent)
    : BentoCard(background, border, parent), m_action(std::move(action))
{
    // One button for assistive technologies: named by its title, described by its other texts.
    kit::accessibility::makeButton(this, {[this] { click(); }});
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab and not by clicking, so a mouse press does not bring up the focus ring.
    setFocusPolicy(Qt::TabFocus);
}

void ClickableCard::click()
{
    // A card built with an empty action can still be pressed; the press simply does nothing.
    if (m_action)
        m_action();
}

void ClickableCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return BentoCard::mousePressEvent(event);
    // Accepting the press keeps it from the parent and makes this card receive the matching
    // release.
    m_pressed = true;
    event->accept();
}

void ClickableCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Any release ends the press, whichever button it belongs to, so the flag cannot linger into a
    // later one.
    const bool wasPressed = std::exchange(m_pressed, false);
    // The release must also fall inside the card, so dragging off it before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint())) {
        event->accept();
        click();
        return;
    }
    BentoCard::mouseReleaseEvent(event);
}

void ClickableCard::keyPressEvent(QKeyEvent* event)
{
    // Both Return and the keypad's Enter count. Other keys go to the base class, which passes them
    // on to the parent.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    BentoCard::keyPressEvent(event);
}

void ClickableCard::paintEvent(QPaintEvent* event)
{
    // The base painter is finished once this call returns, so a second painter may open on the
    // same widget. It starts without the card's clip and screen blending.
    BentoCard::paintEvent(event);
    if (hasFocus()) {
        QPainter p(this);
        // The inset ring's radius shrinks by the same 4 as its rectangle, from 26 to 22, which
        // keeps it parallel to the card's edge.
        p.setRenderHint(QPainter::Antialiasing);
        // The accent ring on a light card; on a dark one (the navy hero) the light text colour, drawn a little
        // inside the card's own bright edge so it reads as a ring of its own.
        if (background().lightnessF() < 0.5)
            kit::paintFocusRing(p, QRectF(rect()).adjusted(4, 4, -4, -4), cornerRadius - 4, palette::textOnDark());
        else
            kit::paintFocusRing(p, QRectF(rect()), cornerRadius, palette::accent());
    }
}

} // namespace tolvane
