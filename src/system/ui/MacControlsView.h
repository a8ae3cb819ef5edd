#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

#include <QMessageBox>
class QVBoxLayout;

namespace tolvane {

class BoundSwitch;
class KeyboardLockService;
class MacActionButton;
class MacControlRow;
class MacControlService;
class PowerCompactStatus;
class PowerMonitor;
class SleepControlService;
class StatusNote;

namespace kit {
class KitLabel;
}

// The Mac Controls page: Workspace, Power, Cleaning and System cards over the shared desktop services.
// It shows the services' published values and messages and calls their operations; a switch moves only
// when the value it shows changes, so a failed change leaves it in place.
class MacControlsView : public QWidget {
    Q_OBJECT
public:
    MacControlsView(MacControlService& service, KeyboardLockService& keyboardLock, PowerMonitor& power,
                    SleepControlService& sleepControl, QWidget* parent = nullptr);
    ~MacControlsView() override;

    bool showTrashConfirm() const { return m_showTrashConfirm; }
    bool lidClosedAwakeEnabled() const { return m_lidClosedAwakeEnabled; }
    bool lidClosedAwakeBusy() const { return m_lidClosedAwakeBusy; }
    QString lidClosedAwakeMessage() const { return m_lidClosedAwakeMessage; }

    // The confirmation while it is up (tests answer it).
    QMessageBox* trashConfirmation() const { return m_trashDialog; }
    // Asks for the confirmation (the "Empty" button and the notification).
    void presentTrashConfirmation();
    // Empties the Trash and shows the result (the confirmation's destructive button).
    void confirmEmptyTrash();
    // Runs one change of lid-closed awake (the switch's setter).
    void switchLidClosedAwake(bool enabled);

    // Named pieces for tests and renderings.
    BoundSwitch* desktopIconsSwitch() const { return m_desktopSwitch; }
    BoundSwitch* dockSwitch() const { return m_dockSwitch; }
    BoundSwitch* keepAwakeSwitch() const { return m_keepAwakeSwitch; }
    BoundSwitch* lidClosedAwakeSwitch() const { return m_lidSwitch; }
    BoundSwitch* keyboardLockSwitch() const { return m_keyboardSwitch; }
    MacControlRow* keepAwakeRow() const { return m_keepAwakeRow; }
    MacControlRow* lidClosedAwakeRow() const { return m_lidRow; }
    MacControlRow* desktopIconsRow() const { return m_desktopRow; }
    MacControlRow* keyboardLockRow() const { return m_keyboardRow; }
    StatusNote* lidUnavailableNote() const { return m_lidUnavailable; }
    StatusNote* trashNote() const { return m_trashNote; }
    StatusNote* desktopNote() const { return m_desktopNote; }
    StatusNote* dockNote() const { return m_dockNote; }
    StatusNote* ejectNote() const { return m_ejectNote; }
    MacActionButton* screenCleanButton() const { return m_screenCleanButton; }
    MacActionButton* emptyTrashButton() const { return m_emptyButton; }
    PowerCompactStatus* keyboardStatus() const { return m_keyboardStatus; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* workspaceCard();
    QWidget* powerCard();
    QWidget* cleaningCard();
    QWidget* systemCard();
    QWidget* diskSection();
    void rebuildDiskList();
    void sync();
    // A message that appears while the page is shown is announced once; one already there when the page
    // opens, or shown again unchanged, stays plain.
    void announceChange(QWidget* target, const QString& message);
    void onAppear();

    MacControlService& m_service;
    KeyboardLockService& m_keyboardLock;
    PowerMonitor& m_power;
    SleepControlService& m_sleep;

    bool m_showTrashConfirm = false;
    bool m_lidClosedAwakeEnabled = false;
    QString m_lidClosedAwakeMessage;
    bool m_lidClosedAwakeBusy = false;
    int m_trashObserver = 0;

    MacControlRow* m_desktopRow = nullptr;
    MacControlRow* m_dockRow = nullptr;
    MacControlRow* m_keepAwakeRow = nullptr;
    MacControlRow* m_lidRow = nullptr;
    MacControlRow* m_keyboardRow = nullptr;
    BoundSwitch* m_desktopSwitch = nullptr;
    BoundSwitch* m_dockSwitch = nullptr;
    BoundSwitch* m_keepAwakeSwitch = nullptr;
    BoundSwitch* m_lidSwitch = nullptr;
    BoundSwitch* m_keyboardSwitch = nullptr;
    StatusNote* m_desktopNote = nullptr;
    StatusNote* m_dockNote = nullptr;
    StatusNote* m_lidUnavailable = nullptr;
    StatusNote* m_trashNote = nullptr;
    StatusNote* m_ejectNote = nullptr;
    MacActionButton* m_screenCleanButton = nullptr;
    MacActionButton* m_emptyButton = nullptr;
    PowerCompactStatus* m_keyboardStatus = nullptr;
    QWidget* m_ejectAllButton = nullptr;
    QWidget* m_diskList = nullptr;
    QVBoxLayout* m_diskListLayout = nullptr;
    QWidget* m_noDisks = nullptr;
    QPointer<QMessageBox> m_trashDialog;
    QHash<const QWidget*, QString> m_spoken;
};

} // namespace tolvane
