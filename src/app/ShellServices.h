#pragma once

#include "app/NavItem.h"
#include "system/PermissionStatus.h"

#include <functional>

#include <QObject>
#include <QString>
#include <QVector>

class QWidget;

namespace tolvane {

class DazurAdazoHistoryStore;
class FeedbackSender;
class SoftwareUpdateManager;
class WhatsNewManager;

// What the root view, the permission gate and the menu-bar panel read of the permission set-up.
struct PermissionState {
    bool accessibilityResolved = false;
    bool sensorAccessResolved = false;
    bool lidClosedAwakeResolved = false;
    bool knockHardwareSupported = false;
    bool lidClosedAwakeApplicable = false;
    // Whether the session can offer keyboard access at all (X11); elsewhere the item does not block.
    bool accessibilityApplicable = true;
    bool requiredPermissionsSatisfied = false;
    bool permissionGateAwaitingConfirmation = false;
    bool hasCompletedInitialSetup = false;
    bool setupInProgress = false;
    PermissionStatus accessibilityStatus = PermissionStatus::needed;
    PermissionStatus sensorAccessStatus = PermissionStatus::needed;
    PermissionStatus lidClosedAwakeStatus = PermissionStatus::needed;
    QString gateStatusMessage;
};

// What the panel shows of the desktop controls.
struct MacControlsState {
    bool keepAwakeEnabled = false;
    bool desktopIconsHidden = false;
    bool desktopIconsSupported = false;
    bool desktopIconsBusy = false;
    bool dockAutoHide = false;
    bool screenCleanActive = false;
    QString dockName = QStringLiteral("Dock"); // "Dock" or "Panel", by the desktop
};

// What the panel shows of the keyboard lock.
struct KeyboardLockState {
    bool isLocked = false;
    bool hasAccessibilityPermission = false;
    int remainingAutoUnlockSeconds = 0;
};

// The shared services as the shell sees them: the permission set-up, the knock service, the sound manager,
// the battery monitor, the desktop controls and the keyboard lock. The application hands one object to
// the root view, the main window's content and the menu-bar panel; it is backed by the real services, and
// tests and tolvane-dev scenes hand in stand-ins. Every published change of any of them emits changed().
class ShellServices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Permission set-up.
    virtual PermissionState permissions() const = 0;
    virtual void refreshAccessibilityStatus() = 0;
    // Sets up every missing required item (the gate's button).
    virtual void setUpRequiredPermissions() = 0;
    // The user has seen the gate and goes on: clears the gate's confirmation flag.
    virtual void confirmPermissionGate() = 0;

    // Knock reactions. The knock service comes into being on the first call of startKnockService (the main
    // window's content does it); before that a pause request is only remembered by the preference.
    virtual void startKnockService() = 0;
    virtual void setKnockPaused(bool paused) = 0;
    virtual void playSlapSound(const QString& path) = 0;

    // Battery sounds' master switch.
    virtual bool chargeReactionsEnabled() const = 0;
    virtual void setChargeReactionsEnabled(bool enabled) = 0;

    // Desktop controls.
    virtual MacControlsState macControls() const = 0;
    virtual void refreshMacControls() = 0;
    virtual void setKeepAwake(bool enabled) = 0;
    virtual void setDesktopIconsHidden(bool hidden) = 0;
    virtual void setDockAutoHide(bool enabled) = 0;
    virtual void startScreenClean() = 0;
    // Ends screen-clean mode and clears the hold progress and the active flag.
    virtual void stopScreenClean() = 0;

    // Keyboard lock.
    virtual KeyboardLockState keyboardLock() const = 0;
    virtual void lockKeyboard() = 0;
    virtual void unlockKeyboard() = 0;
    virtual void requestAccessibilityPermission() = 0;

    // The pages that drive these services directly (Mac Controls, Battery, Dudar Udi Dev on knock
    // hardware). A stand-in without them returns nullptr and the content shows the plain page.
    struct PageActions {
        std::function<void(const QString& soundPath)> previewKnockSound;
        std::function<void()> openSettings;
        std::function<void(bool enabled)> setLaunchAtStartup;
    };
    virtual QWidget* createServicePage(NavItem item, const PageActions& actions)
    {
        Q_UNUSED(item);
        Q_UNUSED(actions);
        return nullptr;
    }
    // The image tool's shared history (the Zuzeda page); none shows the plain page.
    virtual DazurAdazoHistoryStore* imageHistory() { return nullptr; }
    // The application's updater and its What's New table; none runs no reminder or announcement.
    virtual SoftwareUpdateManager* updates() { return nullptr; }
    virtual WhatsNewManager* whatsNew() { return nullptr; }
    // The one sender of feedback reports (it outlives the page); none shows the plain page.
    virtual FeedbackSender* feedback() { return nullptr; }

signals:
    void changed();
};

} // namespace tolvane
