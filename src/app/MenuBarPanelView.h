#pragma once

#include <QWidget>
#include <functional>

namespace tolvane {

class PanelActionRow;
class PanelFooterRow;
class PanelToggleRow;
class Preferences;
class ShellServices;
struct KeyboardLockState;

namespace panel {
// The Dudar Udi Dev row's subtitle.
QString knockSubtitle(bool hardwareSupported, bool slapEnabled, bool screenshotOnKnock);
// "Unlocks in mm:ss" while locked, else whether the lock can be used.
QString keyboardLockSubtitle(const KeyboardLockState& state);
QString keyboardLockButtonLabel(const KeyboardLockState& state);
} // namespace panel

// The tray panel, 320 wide. Until onboarding is finished and the permission set-up has once been complete
// it only offers a set-up note, "Open Tolvane" and "Quit Tolvane"; then the reactions, the desktop
// controls, the utilities and the rows that open the main window on a page. It keeps no data: every value
// is read from the preferences and the services at each refresh and every control writes straight back.
class MenuBarPanelView : public QWidget {
    Q_OBJECT
public:
    MenuBarPanelView(ShellServices& services, Preferences& preferences, std::function<void()> quit = {},
                     QWidget* parent = nullptr);

    static constexpr int width = 320;

    bool isReady() const;
    // Re-reads everything and updates the rows.
    void refresh();
    // What happens each time the panel is shown.
    void refreshOnAppear();

    QWidget* setupView() const { return m_setup; }
    QWidget* controlsView() const { return m_controls; }
    PanelToggleRow* knockRow() const { return m_knock; }
    PanelToggleRow* batteryRow() const { return m_battery; }
    PanelToggleRow* keepAwakeRow() const { return m_keepAwake; }
    PanelToggleRow* desktopIconsRow() const { return m_desktopIcons; }
    PanelToggleRow* dockRow() const { return m_dock; }
    PanelActionRow* screenCleanRow() const { return m_screenClean; }
    PanelActionRow* keyboardLockRow() const { return m_keyboardLock; }
    // Every footer row of the shown view, by label.
    PanelFooterRow* footerRow(const QString& label) const;
    // A toggle row's subtitle as shown.
    static QString subtitleOf(const PanelToggleRow* row);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildSetupView();
    void buildControlsView();
    void setSubtitle(PanelToggleRow* row, const QString& subtitle);
    void setToggle(PanelToggleRow* row, bool on);
    void toggleScreenClean();
    void keyboardLockAction();

    ShellServices& m_services;
    Preferences& m_preferences;
    std::function<void()> m_quit;
    bool m_syncing = false;
    bool m_wasReady = false;
    QWidget* m_setup = nullptr;
    QWidget* m_controls = nullptr;
    PanelToggleRow* m_knock = nullptr;
    PanelToggleRow* m_battery = nullptr;
    PanelToggleRow* m_keepAwake = nullptr;
    PanelToggleRow* m_desktopIcons = nullptr;
    PanelToggleRow* m_dock = nullptr;
    PanelActionRow* m_screenClean = nullptr;
    PanelActionRow* m_keyboardLock = nullptr;
};

} // namespace tolvane
