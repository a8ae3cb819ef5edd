#pragma once

#include "app/NavItem.h"

#include <QWidget>

namespace tolvane {

class AppSidebar;
class DetailShell;
class NotificationCenter;
class Preferences;
class ShellServices;

// The main window's content: the sidebar and the page of the selected item. Switching pages builds the
// new page afresh and discards the old one with its state. It answers the panel's navigation requests
// (the pending page on every appearance, the three navigation notifications), keeps the knock service's
// pause in step with "tolvane.slapSoundsEnabled", and carries out the open-at-login switch.
class ContentView : public QWidget {
    Q_OBJECT
public:
    ContentView(ShellServices& services, Preferences& preferences, NotificationCenter& center,
                QWidget* parent = nullptr);

    NavItem selectedNav() const { return m_selected; }
    void select(NavItem item);
    QWidget* currentPage() const;
    AppSidebar* sidebar() const { return m_sidebar; }

    // Selects the page of a navigation notification and drops the pending request, whatever it names.
    void navigate(NavItem item);
    // Reads "tolvane.navigation.pending": a page title selects that page and is removed; anything else
    // stays where it is.
    void consumePendingNavigation();
    // Writes or removes the autostart entry; "tolvane.launchAtStartup" keeps the outcome (the opposite of the
    // request when it failed).
    void setLaunchAtStartup(bool enabled);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildPage(NavItem item);
    void syncKnockPause(bool slapEnabled);
    bool slapEnabled() const;

    ShellServices& m_services;
    Preferences& m_preferences;
    NavItem m_selected = NavItem::home;
    bool m_slapEnabled = false;
    AppSidebar* m_sidebar;
    DetailShell* m_detail;
};

} // namespace tolvane
