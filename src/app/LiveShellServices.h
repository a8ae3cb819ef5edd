#pragma once

#include "app/ShellServices.h"
#include "reactions/ScreenshotShortcutService.h"

#include <functional>

namespace tolvane {

class DownloadQueueController;
class KeyboardLockService;
class MacControlService;
class PermissionSetupService;
class PowerMonitor;
class Preferences;
class SleepControlService;
class SlapDetectionService;
class SoundManager;

// The shell's view of the application's shared services, all handed in. The knock service is made on
// first use, by the main window's content.
class LiveShellServices : public ShellServices {
    Q_OBJECT
public:
    struct Services {
        Preferences& preferences;
        PermissionSetupService& permissions;
        MacControlService& mac;
        KeyboardLockService& keyboardLock;
        SleepControlService& sleepControl;
        PowerMonitor& power;
        SoundManager& sound;
        std::function<SlapDetectionService&()> knock;
        // The Download Videos queue (its page and the Settings engine rows); none shows the plain pages.
        std::function<DownloadQueueController&()> downloads;
        ScreenshotDesktop screenshotDesktop = ScreenshotDesktop::classic;
        DazurAdazoHistoryStore* imageHistory = nullptr;
        VaraVadidEdodHistoryStore* pdfHistory = nullptr;
        JobService* jobs = nullptr;
        SoftwareUpdateManager* updates = nullptr;
        WhatsNewManager* whatsNew = nullptr;
        FeedbackSender* feedback = nullptr;
    };
    explicit LiveShellServices(Services services, QObject* parent = nullptr);

    PermissionState permissions() const override;
    void refreshAccessibilityStatus() override;
    void setUpRequiredPermissions() override;
    void confirmPermissionGate() override;
    void refreshSensorAccessStatus() override;
    void refreshLidClosedAwakeStatus() override;
    void askForAccessibility() override;
    void recheckAccessibility() override;
    void setAwaitingAccessibilitySettingsReturn(bool awaiting) override;
    void startAccessibilityPolling() override;
    void cancelAccessibilityPolling() override;

    void startKnockService() override;
    void setKnockPaused(bool paused) override;
    void playSlapSound(const QString& path) override;

    bool chargeReactionsEnabled() const override;
    void setChargeReactionsEnabled(bool enabled) override;

    MacControlsState macControls() const override;
    void refreshMacControls() override;
    void setKeepAwake(bool enabled) override;
    void setDesktopIconsHidden(bool hidden) override;
    void setDockAutoHide(bool enabled) override;
    void startScreenClean() override;
    void stopScreenClean() override;

    KeyboardLockState keyboardLock() const override;
    void lockKeyboard() override;
    void unlockKeyboard() override;
    void requestAccessibilityPermission() override;

    QWidget* createServicePage(NavItem item, const PageActions& actions) override;
    DazurAdazoHistoryStore* imageHistory() override { return m_services.imageHistory; }
    VaraVadidEdodHistoryStore* pdfHistory() override { return m_services.pdfHistory; }
    JobService* jobs() override { return m_services.jobs; }
    SoftwareUpdateManager* updates() override { return m_services.updates; }
    WhatsNewManager* whatsNew() override { return m_services.whatsNew; }
    FeedbackSender* feedback() override { return m_services.feedback; }

private:
    Services m_services;
    SlapDetectionService* m_knock = nullptr;
};

} // namespace tolvane
