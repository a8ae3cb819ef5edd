#pragma once

#include "app/NavItem.h"
#include "onboarding/OnboardingServices.h"
#include "system/PermissionStatus.h"

#include <functional>

#include <QObject>
#include <QString>
#include <QVector>

class QWidget;

namespace tolvane {

class DazurAdazoHistoryStore;
class FeedbackSender;
class JobService;
class SoftwareUpdateManager;
class VaraVadidEdodHistoryStore;
class WhatsNewManager;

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
class ShellServices : public OnboardingServices {
    Q_OBJECT
public:
    using OnboardingServices::OnboardingServices;

    // Permission set-up and the updater: OnboardingServices.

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
    // The image tool's shared history (the Zuzeda page); without it and the jobs the page is the plain one.
    virtual DazurAdazoHistoryStore* imageHistory() { return nullptr; }
    // The PDF tools' shared history (the RID Adazi page and its sheets); without it and the jobs the page is
    // the plain one.
    virtual VaraVadidEdodHistoryStore* pdfHistory() { return nullptr; }
    // The application's one job service: the pages' work off the GUI thread.
    virtual JobService* jobs() { return nullptr; }
    // The application's What's New table (the updater: OnboardingServices); none runs no announcement.
    virtual WhatsNewManager* whatsNew() { return nullptr; }
    // The one sender of feedback reports (it outlives the page); none shows the plain page.
    virtual FeedbackSender* feedback() { return nullptr; }
};

} // namespace tolvane
