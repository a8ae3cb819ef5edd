#pragma once

#include "app/ShellServices.h"
#include "image/DazurAdazoHistoryStore.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "platform/JobService.h"
#include "platform/Preferences.h"
#include "settings/FeedbackSender.h"

#include <QStringList>
#include <QTemporaryDir>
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

    // Builds the service pages when set (tolvane-dev: the real pages over services on a private state), so
    // a scene shows the page the application shows; unset, the content shows the plain page.
    std::function<QWidget*(NavItem, const PageActions&)> pages;
    // Download Videos falls back to a page over the private controller below.
    QWidget* createServicePage(NavItem item, const PageActions& actions) override;
    // A download controller of its own (own data folder and history; an inert driver), made on first use.
    DownloadQueueController& downloads();

    // A state in which the root view shows the main window's content.
    static PermissionState allGranted();

    // A history of its own in a temporary folder, made on first use.
    DazurAdazoHistoryStore* imageHistory() override;
    VaraVadidEdodHistoryStore* pdfHistory() override;
    JobService* jobs() override;
    // A private sender over private preferences; it reaches no service (no address is configured).
    FeedbackSender* feedback() override;
    ~ScriptedShellServices() override;

private:
    std::unique_ptr<QTemporaryDir> m_imageFolder;
    std::unique_ptr<DazurAdazoHistoryStore> m_imageHistory;
    std::unique_ptr<QTemporaryDir> m_pdfFolder;
    std::unique_ptr<VaraVadidEdodHistoryStore> m_pdfHistory;
    std::unique_ptr<JobService> m_jobs;
    // Its own file (ScriptedDownloads.cpp): the download engine's and the image tool's headers do not meet.
    struct Downloads;
    std::shared_ptr<Downloads> m_downloads;
    std::unique_ptr<QTemporaryDir> m_feedbackFolder;
    std::unique_ptr<Preferences> m_feedbackPreferences;
    std::unique_ptr<FeedbackSender> m_feedback;
};

} // namespace tolvane
