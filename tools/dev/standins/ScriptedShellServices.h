#pragma once

#include "app/ShellServices.h"

#include <QStringList>
#include <memory>

namespace tolvane {

class DownloadQueueController;

// Stand-in services with state set by the caller and every call recorded (tests and tolvane-dev scenes).
// Operations change nothing but the record, except where noted.
class ScriptedShellServices : public ShellServices {
    Q_OBJECT
public:
    using ShellServices::ShellServices;

    PermissionState permissionState;
    MacControlsState macState;
    KeyboardLockState lockState;
    bool chargeEnabled = false;
    bool knockPaused = false;
    bool knockServiceStarted = false;
    QStringList calls;

    // Emits changed() after the caller changed the state.
    void publish() { emit changed(); }

    PermissionState permissions() const override { return permissionState; }
    void refreshAccessibilityStatus() override { calls << QStringLiteral("refreshAccessibilityStatus"); }
    void setUpRequiredPermissions() override { calls << QStringLiteral("setUpRequiredPermissions"); }
    // Clears the flag and publishes, as the real service does.
    void confirmPermissionGate() override;
    void refreshSensorAccessStatus() override { calls << QStringLiteral("refreshSensorAccessStatus"); }
    void refreshLidClosedAwakeStatus() override { calls << QStringLiteral("refreshLidClosedAwakeStatus"); }
    void askForAccessibility() override { calls << QStringLiteral("askForAccessibility"); }
    void recheckAccessibility() override { calls << QStringLiteral("recheckAccessibility"); }
    void setAwaitingAccessibilitySettingsReturn(bool awaiting) override;
    // Record the call and set `accessibilityPolling`, as the real service's poll does.
    void startAccessibilityPolling() override;
    void cancelAccessibilityPolling() override;
    // The updater the onboarding's updates page drives; none by default.
    SoftwareUpdateManager* updateManager = nullptr;
    SoftwareUpdateManager* updates() override { return updateManager; }

    void startKnockService() override;
    void setKnockPaused(bool paused) override;
    void playSlapSound(const QString& path) override { calls << QStringLiteral("playSlapSound ") + path; }

    bool chargeReactionsEnabled() const override { return chargeEnabled; }
    void setChargeReactionsEnabled(bool enabled) override;

    MacControlsState macControls() const override { return macState; }
    void refreshMacControls() override { calls << QStringLiteral("refreshMacControls"); }
    void setKeepAwake(bool enabled) override;
    void setDesktopIconsHidden(bool hidden) override;
    void setDockAutoHide(bool enabled) override;
    void startScreenClean() override { calls << QStringLiteral("startScreenClean"); }
    void stopScreenClean() override;

    KeyboardLockState keyboardLock() const override { return lockState; }
    void lockKeyboard() override { calls << QStringLiteral("lockKeyboard"); }
    void unlockKeyboard() override { calls << QStringLiteral("unlockKeyboard"); }
    void requestAccessibilityPermission() override { calls << QStringLiteral("requestAccessibilityPermission"); }

    // Stand-in services for every page, made on first use over a private state of their own (a settings
    // file, histories and a download queue in a temporary folder, an inert driver, a battery at 80 %, no
    // desktop, a keyboard lock that takes no keyboard, an updater that checks nothing, a feedback sender
    // that reaches no service). The knock hardware and the Dock's name come from the state above.
    PageServices pageServices() override;
    // The stand-ins' download controller, made on first use.
    DownloadQueueController& downloads();

    // A state in which the root view shows the main window's content.
    static PermissionState allGranted();

    ~ScriptedShellServices() override;

private:
    // Their own files (ScriptedDownloads.cpp, ScriptedPages.cpp): the download engine's and the image tool's
    // headers do not meet.
    struct Downloads;
    std::shared_ptr<Downloads> m_downloads;
    struct Pages;
    std::shared_ptr<Pages> m_pages;
};

} // namespace tolvane
