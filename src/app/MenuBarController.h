#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QSystemTrayIcon;
class QWidget;

namespace tolvane {

class Preferences;
class NotificationCenter;

// The tray item and its panel: a click on the item opens the panel (a frameless popup placed at the
// item, else at the pointer) and a second click, a click elsewhere or "tolvane.closePanel" closes it.
// The item follows "tolvane.showMenuBarIcon" (absent or not a Boolean: shown).
class MenuBarController : public QObject {
    Q_OBJECT
public:
    // Builds the panel's content once, at set-up.
    using PanelFactory = std::function<QWidget*()>;

    MenuBarController(PanelFactory panelFactory, Preferences& preferences, NotificationCenter& center,
                      QObject* parent = nullptr);
    ~MenuBarController() override;

    void togglePanel();
    void closePanel();
    bool isPanelShown() const;
    void applyMenuBarVisibility();

    QSystemTrayIcon* statusItem() const { return m_statusItem; }
    QWidget* panel() const { return m_panel; }
    std::optional<bool> lastAppliedMenuBarVisibility() const { return m_lastAppliedVisibility; }

private:
    void setUpStatusItem(PanelFactory factory);
    void placePanel();

    Preferences& m_preferences;
    QSystemTrayIcon* m_statusItem = nullptr;
    QPointer<QWidget> m_panel;
    bool m_isApplyingVisibility = false;
    std::optional<bool> m_lastAppliedVisibility;
};

} // namespace tolvane
