/*
 * Draws a card with an optional title, and rows for a panel: an action row with a button, a
 * clickable footer row and a thin separator. The action row arranges child widgets in a layout,
 * while the footer row is a single button that paints its icon and label by hand from the same
 * spacing constants. Both buttons choose their colours from the danger flag while painting, so
 * changing it takes no more than storing it and repainting. Clicks reach the caller's callback
 * through QAbstractButton::clicked.
 */
#include "kit/PanelRows.h"

#include "kit/Buttons.h"
#include "kit/KitPaint.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace tolvane {

using kit::KitLabel;

namespace {
// The layout rows and the hand-painted footer row share these values so that their contents line
// up: the icon tile starts 10 points in, the text at 10 + 32 + 12 = 54.
constexpr int kRowPaddingH = 10;
constexpr int kRowPaddingV = 8;
constexpr int kRowSpacing = 12;
constexpr int kPanelTile = 32;

QColor rowTint(bool dangerous) { return dangerous ? palette::panelDanger() : palette::textSecondary(); }

// The row frame shared by toggle and action rows: icon, the title over the subtitle, a spacer, then the
// trailing control.
QHBoxLayout* makeRowLayout(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kRowPaddingH, kRowPaddingV, kRowPaddingH, kRowPaddingV);
    layout->setSpacing(kRowSpacing);
    return layout;
}

// The returned layout has no parent yet. The caller has to add it to another layout, which takes
// ownership and gives the labels their parent widget.
QVBoxLayout* makeTextStack(KitLabel* title, KitLabel* subtitle)
{
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    // Stretches above and below centre the texts when the row is taller than they are.
    texts->addStretch(1);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    texts->addStretch(1);
    return texts;
}
} // namespace

PanelIcon::PanelIcon(const QString& icon, std::optional<QString> iconAssetName, const QColor& tint, QWidget* parent)
    : TolvaneIconTile(icon, std::move(iconAssetName), tint, kPanelTile, 9, 26, parent)
{}

// Without a title there is no heading and no accessible name is set, and the content area starts
// at the card's top edge.
PanelCard::PanelCard(std::optional<QString> title, QWidget* parent) : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    if (title) {
        QFont font = fonts::ui(9, QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        // The capitals are for display; the accessible name set below keeps the title as it was
        // given.
        m_heading = new KitLabel(title->toUpper(), font, palette::textTertiary(), KitLabel::Lines::elide);
        auto* headingBox = new QVBoxLayout;
        headingBox->setContentsMargins(12, 10, 12, 3);
        headingBox->addWidget(m_heading);
        stack->addLayout(headingBox);
        setAccessibleName(*title);
    }
    // Starts empty; setContent or setContentLayout fills it without touching the heading above.
    m_contentArea = new QWidget(this);
    stack->addWidget(m_contentArea);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void PanelCard::setContent(QWidget* content) { kit::setAreaContent(m_contentArea, content); }

void PanelCard::setContentLayout(QLayout* layout) { kit::setAreaLayout(m_contentArea, layout); }

void PanelCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shape runs along the widget's very edge, so the clip leaves 0.5 point of the border
    // visible.
    kit::paintFramedShape(painter, kit::continuousRect(QRectF(rect()), 18), palette::surface(), palette::border());
}

PanelActionButton::PanelActionButton(const QString& label, bool isDangerous, QWidget* parent)
    : QAbstractButton(parent), m_dangerous(isDangerous)
{
    setText(label);
    setFont(fonts::ui(11, QFont::Medium));
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
    // Fixed both ways, so a layout keeps the button at sizeHint(), which is measured to hold the
    // whole label.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor PanelActionButton::color() const { return m_dangerous ? palette::panelDanger() : palette::accent(); }

// The size does not depend on the flag, so a repaint is enough.
void PanelActionButton::setDangerous(bool dangerous)
{
    m_dangerous = dangerous;
    update();
}

QSize PanelActionButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 20, int(std::ceil(metrics.height())) + 8};
}

void PanelActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it applies to the fill, outline, label and focus ring
    // alike.
    painter.setOpacity(kit::Button::stateOpacity(*this));
    const QColor base = color();
    const QPainterPath shape = kit::continuousRect(QRectF(rect()), 10);
    painter.fillPath(shape, kit::withOpacity(base, m_dangerous ? 0.12 : 0.1));
    kit::strokeShape(painter, shape, kit::withOpacity(base, m_dangerous ? 0.22 : 0.2), 1);
    painter.setPen(base);
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus())
        kit::paintFocusRing(painter, QRectF(rect()), 10, kit::withOpacity(base, 0.55));
}

PanelActionRow::PanelActionRow(const QString& icon, std::optional<QString> iconAssetName, const QString& title,
                               const QString& subtitle, const QString& buttonLabel, bool isDangerous,
                               std::function<void()> action, QWidget* parent)
    : QWidget(parent)
{
    auto* row = makeRowLayout(this);
    m_icon = new PanelIcon(icon, std::move(iconAssetName), rowTint(isDangerous));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_title = new KitLabel(title, fonts::ui(13, QFont::Medium), palette::textPrimary());
    m_subtitle = new KitLabel(subtitle, fonts::ui(11), palette::textTertiary(), KitLabel::Lines::elide);
    QVBoxLayout* texts = makeTextStack(m_title, m_subtitle);
    // The stretch gives spare width to the texts, which holds the button at the right edge.
    row->addLayout(texts, 1);
    m_button = new PanelActionButton(buttonLabel, isDangerous);
    // The button's label alone may not say what it acts on; the row's title tells a screen reader.
    m_button->setAccessibleDescription(title);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    // Calling an empty std::function throws, so the click is connected only when there is an
    // action.
    if (action)
        connect(m_button, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

// Only the icon and the button change colour; the title and subtitle keep theirs.
void PanelActionRow::setDangerous(bool dangerous)
{
    m_icon->setTint(rowTint(dangerous));
    m_button->setDangerous(dangerous);
}

void PanelActionRow::setTexts(const QString& title, const QString& subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
}

PanelFooterRow::PanelFooterRow(const QString& label, const QString& icon, std::optional<QString> iconAssetName,
                               bool isDangerous, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_assetName(std::move(iconAssetName)), m_dangerous(isDangerous)
{
    setText(label);
    setFont(fonts::ui(13, QFont::Medium));
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

// Kept apart from m_hovered, so the mouse entering or leaving does not overwrite it.
void PanelFooterRow::setForcedHover(bool hovered)
{
    m_forcedHover = hovered;
    update();
}

void PanelFooterRow::setDangerous(bool dangerous)
{
    m_dangerous = dangerous;
    update();
}

// A label 100.2 points wide gives 20 + 32 + 12 + 101 = 165. The height is 16 + 32 = 48 unless the
// font is taller than the tile.
QSize PanelFooterRow::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {2 * kRowPaddingH + kPanelTile + kRowSpacing + int(std::ceil(metrics.horizontalAdvance(text()))),
            2 * kRowPaddingV + std::max(kPanelTile, int(std::ceil(metrics.height())))};
}

void PanelFooterRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PanelFooterRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PanelFooterRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Painted before the opacity is set, so the hover background keeps its full strength.
    if (isHovered())
        painter.fillRect(rect(), palette::softSurface());
    painter.setOpacity(kit::Button::stateOpacity(*this));
    // Centres the tile in the row and the 26-point icon in the tile: in a 48-point row the icon's
    // corner is at (13, 11).
    const qreal tileTop = (height() - kPanelTile) / 2.0;
    const qreal iconOffset = (kPanelTile - 26) / 2.0;
    TolvaneIconImage::paint(painter, QRectF(kRowPaddingH + iconOffset, tileTop + iconOffset, 26, 26), m_assetName,
                            m_icon, rowTint(m_dangerous));
    const QFontMetricsF metrics(font());
    const qreal textX = kRowPaddingH + kPanelTile + kRowSpacing;
    painter.setFont(font());
    painter.setPen(m_dangerous ? palette::panelDanger() : palette::textPrimary());
    // Drawing at a point places the baseline, hence the ascent added to the top of the centred
    // line. The label is elided to the room before the right padding, 200 - 54 - 10 = 136 in a
    // 200-point row; the floor of 0 covers rows narrower than 64.
    painter.drawText(QPointF(textX, (height() - metrics.height()) / 2 + metrics.ascent()),
                     metrics.elidedText(text(), Qt::ElideRight, std::max<qreal>(width() - textX - kRowPaddingH, 0)));
    if (hasFocus())
        kit::paintFocusRing(painter, QRectF(rect()), 8, kit::withOpacity(palette::accent(), 0.45));
}

PanelRowSeparator::PanelRowSeparator(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PanelRowSeparator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The line starts 50 points in, just before the row texts at 54. A separator narrower than
    // that gets a width of 0 and draws nothing.
    painter.fillRect(QRect(50, 0, std::max(0, width() - 50), 1), palette::border());
}

} // namespace tolvane
