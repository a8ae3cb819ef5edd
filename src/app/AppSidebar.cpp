/*
 * Draws the navigation column with its rows, and the shell that puts an optional title row above a
 * page. Selection makes a round trip: a click on a row only emits selectionRequested, and the
 * highlight moves when setSelected() is called on the sidebar, which passes the new state to its
 * buttons. The buttons paint themselves from that state, and their size hints, title rectangle and
 * painting share the same row constants, so a changed measure reaches them all.
 */
#include "app/AppSidebar.h"

#include "kit/Icons.h"
#include "kit/KitAccessible.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"

#include <QBoxLayout>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {
constexpr qreal rowHeight = 40;
constexpr qreal rowPadding = 12;
constexpr qreal rowIconSize = 20;
constexpr qreal iconTitleSpacing = 10;
constexpr qreal rowRadius = 14;

// The selected weight is the heavier one, so a title's width depends on its state.
QFont titleFont(bool selected) { return fonts::ui(13, selected ? QFont::DemiBold : QFont::Medium); }
} // namespace

SidebarButton::SidebarButton(NavItem item, bool isSelected, QWidget* parent)
    : QAbstractButton(parent), m_item(item), m_selected(isSelected)
{
    // The current page's row reads as selected (and checked) to assistive technologies.
    kit::accessibility::makeChoice(
        this, [this] { return m_selected; }, QAccessible::PageTab);
    setText(navItemTitle(item));
    setAccessibleName(navItemTitle(item));
    setCursor(Qt::PointingHandCursor);
    // A click takes the focus too, so a row focused from the keyboard earlier gives it up.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // Sent after m_selected has changed, because the accessibility getter set up in the
    // constructor reads that member.
    kit::accessibility::notifySelectionChanged(this);
    update();
}

QSize SidebarButton::sizeHint() const
{
    // Measured in the selected weight whatever the state, so selecting a row does not change its
    // hint. A title 60.3 wide gives 24 + 20 + 10 + 60.3 + 8 = 122.3, rounded up to 123.
    const qreal title = QFontMetricsF(titleFont(true)).horizontalAdvance(text());
    return {int(std::ceil(2 * rowPadding + rowIconSize + iconTitleSpacing + title + 8)), int(rowHeight)};
}

QSize SidebarButton::minimumSizeHint() const
{
    // Leaves the title out, so a row may shrink to 24 + 20 + 10 + 8 = 62 and elide its text.
    return {int(2 * rowPadding + rowIconSize + iconTitleSpacing + 8), int(rowHeight)};
}

QRectF SidebarButton::titleRect() const
{
    // The title starts at 12 + 20 + 10 = 42. A row 200 wide leaves 200 - 42 - 12 - 8 = 138 for it;
    // at 62 or less the width is 0, never negative.
    const qreal left = rowPadding + rowIconSize + iconTitleSpacing;
    // The trailing flexible space keeps at least 8 after the title.
    return QRectF(left, 0, std::max<qreal>(0, width() - left - rowPadding - 8), height());
}

QString SidebarButton::displayedTitle() const
{
    // Elided with the font of the current state, the one paintEvent draws with, so the cut text
    // fits its rectangle.
    return QFontMetricsF(titleFont(m_selected)).elidedText(text(), Qt::ElideRight, titleRect().width());
}

void SidebarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pulled in by half a pixel so that a one-pixel outline centred on the edge stays inside the
    // widget.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_selected)
        kit::paintFramedShape(p, kit::continuousRect(face, rowRadius), palette::surface(), palette::border());
    // Set after the frame is painted, so pressing dims the icon, title and focus ring but not the
    // selected background.
    if (isDown())
        p.setOpacity(0.85);
    const QColor tint = m_selected ? palette::textPrimary() : palette::textTertiary();
    const QRectF icon(rowPadding, (height() - rowIconSize) / 2, rowIconSize, rowIconSize);
    TolvaneIconImage::paint(p, icon, navItemIconAssetName(m_item), navItemIcon(m_item), tint);
    p.setFont(titleFont(m_selected));
    p.setPen(m_selected ? palette::textPrimary() : palette::textSecondary());
    p.drawText(titleRect(), Qt::AlignVCenter | Qt::AlignLeft, displayedTitle());
    if (showsFocusRing())
        kit::paintFocusRing(p, QRectF(rect()), rowRadius, palette::accent());
}

void SidebarButton::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    // Only Tab, Backtab and shortcut focus count as keyboard focus; a click or the window becoming
    // active again leaves this false.
    m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
        || reason == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void SidebarButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void SidebarButton::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter click on the press itself, and auto-repeat is left out so that holding the
    // key clicks once. The keypad's Enter carries KeypadModifier, hence the mask; with Ctrl, Shift
    // or another modifier the key goes to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

AppSidebar::AppSidebar(NavItem selected, QWidget* parent) : QWidget(parent), m_selected(selected)
{
    setObjectName(u"AppSidebar"_s);
    setMinimumWidth(minimumWidth);
    setMaximumWidth(maximumWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 20, 18, 18);
    header->setSpacing(10);
    header->addWidget(new AppLogoMark(34), 0, Qt::AlignVCenter);
    header->addWidget(new kit::KitLabel(u"Tolvane"_s, fonts::ui(17, QFont::DemiBold), palette::textPrimary(),
                                        kit::KitLabel::Lines::elide),
                      1, Qt::AlignVCenter);
    column->addLayout(header);

    // Returns a layout that has no parent yet; addLayout() on the column takes ownership of it,
    // while the buttons belong to the sidebar.
    auto addList = [this](const std::vector<NavItem>& items, QMargins margins) {
        auto* list = new QVBoxLayout;
        list->setContentsMargins(margins);
        list->setSpacing(4);
        for (NavItem item : items) {
            auto* button = new SidebarButton(item, item == m_selected, this);
            connect(button, &QAbstractButton::clicked, this, [this, item] { emit selectionRequested(item); });
            // The map holds one button per item, so an item should appear once across both lists;
            // a second button would replace the first here and the first would miss later
            // selection changes.
            m_buttons[item] = button;
            list->addWidget(button);
        }
        return list;
    };
    column->addLayout(addList(sidebarMainItems(), QMargins(10, 0, 10, 0)));
    column->addSpacing(12);
    // Takes up the spare height, which keeps the footer rows at the bottom; the 12 above stays as
    // the smallest gap.
    column->addStretch(1);
    column->addLayout(addList(sidebarFooterItems(), QMargins(10, 0, 10, 14)));
}

QSize AppSidebar::sizeHint() const { return {idealWidth, QWidget::sizeHint().height()}; }

void AppSidebar::setSelected(NavItem item)
{
    m_selected = item;
    // Buttons whose state stays the same return early, so only the old and new rows repaint. An
    // item without a button leaves no row selected.
    for (auto& [navItem, button] : m_buttons)
        button->setSelected(navItem == item);
}

SidebarButton* AppSidebar::button(NavItem item) const
{
    const auto it = m_buttons.find(item);
    return it == m_buttons.end() ? nullptr : it->second;
}

void AppSidebar::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), palette::sidebarBackground()); }

DetailShell::DetailShell(std::optional<QString> title, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without a value there is no title row and the page gets the full height; an empty string
    // still makes the row.
    if (title) {
        auto* row = new QWidget;
        row->setFixedHeight(56);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(28, 0, 28, 0);
        rowLayout->addWidget(new kit::KitLabel(*title, fonts::ui(15, QFont::DemiBold), palette::textPrimary(),
                                               kit::KitLabel::Lines::elide));
        rowLayout->addStretch(1);
        column->addWidget(row);
    }
}

// Takes ownership of the page and deletes the previous one at once, so call it with a different
// widget and not from a handler of the page being replaced. Null just leaves the shell without a
// page.
void DetailShell::setContent(QWidget* page)
{
    if (m_content) {
        layout()->removeWidget(m_content);
        delete m_content;
    }
    m_content = page;
    // The cast holds because the constructor installs a QVBoxLayout. Stretch 1 gives the page the
    // height left under the title row.
    if (page)
        static_cast<QVBoxLayout*>(layout())->addWidget(page, 1);
}

void DetailShell::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), palette::appBackground()); }

} // namespace tolvane
