#pragma once

#include "app/NavItem.h"

#include <QAbstractButton>
#include <QWidget>
#include <map>
#include <optional>

namespace tolvane {

// One sidebar row: the item's icon (navy when selected, taupe when not) and its title in one line, on a
// white rounded face with a border while selected. The whole row is clickable.
class SidebarButton : public QAbstractButton {
    Q_OBJECT
public:
    SidebarButton(NavItem item, bool isSelected, QWidget* parent = nullptr);

    NavItem item() const { return m_item; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The title as drawn at the current width.
    QString displayedTitle() const;
    // The focus ring shows only while the focus came from the keyboard.
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Return and Enter open the row's page, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF titleRect() const;

    NavItem m_item;
    bool m_selected;
    bool m_keyboardFocus = false;
};

// The main window's left column: the logo and name, the main list, and Feedback and About at its foot.
// A click selects that item (selectionRequested); the owner decides and calls setSelected.
class AppSidebar : public QWidget {
    Q_OBJECT
public:
    explicit AppSidebar(NavItem selected = NavItem::home, QWidget* parent = nullptr);

    NavItem selected() const { return m_selected; }
    void setSelected(NavItem item);
    SidebarButton* button(NavItem item) const;

    static constexpr int minimumWidth = 218;
    static constexpr int idealWidth = 230;
    static constexpr int maximumWidth = 248;
    QSize sizeHint() const override;

signals:
    void selectionRequested(tolvane::NavItem item);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NavItem m_selected;
    std::map<NavItem, SidebarButton*> m_buttons;
};

// The frame of the detail column: an optional title row (hidden when there is no title) above the page,
// on the app background.
class DetailShell : public QWidget {
    Q_OBJECT
public:
    explicit DetailShell(std::optional<QString> title = std::nullopt, QWidget* parent = nullptr);
    // Replaces the page; the previous one is deleted with its state.
    void setContent(QWidget* page);
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content = nullptr;
};

} // namespace tolvane
