#pragma once

#include "app/LiveShellServices.h"

#include <memory>

namespace tolvane {

class BatteryAudioCoordinator;
class DazurAdazoHistoryStore;
class DownloadHistoryStore;
class DownloadQueueController;
class FMWThumbnailRenderer;
class HelperInstaller;
class HelperXPCClient;
class JobService;
class KeyboardLockService;
class MacControlService;
class OnboardingProgressStore;
class PermissionSetupService;
class PowerMonitor;
class Preferences;
class ScreenCleanController;
class ScreenshotShortcutService;
class SleepControlService;
class SlapDetectionService;
class SoundManager;
class SoftwareUpdateManager;
class VaraVadidEdodHistoryStore;
class WhatsNewManager;
class FeedbackSender;
class UpdateWindow;

// The application's services, each made once for the whole run, in the order they depend on each other,
// and handed to what needs it. The knock service is made on first use: it starts listening to the sensor
// daemon as it is made, which waits until the main window's content exists. The download queue's start-up
// checks (the tools and the engine) likewise wait until a page first asks for the queue.
class AppServices {
public:
    explicit AppServices(Preferences& preferences);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // What the shell (root view, content, pages, tray panel) is handed.
    LiveShellServices::Services shellServices();

    SlapDetectionService& knock();
    SoundManager& sound() { return *m_sound; }
    ScreenshotShortcutService& screenshots() { return *m_screenshots; }
    DazurAdazoHistoryStore& imageHistory() { return *m_imageHistory; }
    VaraVadidEdodHistoryStore& pdfHistory() { return *m_pdfHistory; }
    // Every feature's work off the GUI thread; quitting cancels every job and waits for it.
    JobService& jobs() { return *m_jobs; }
    // The renderer of every PDF sheet's page thumbnails; it stops after the job service has.
    FMWThumbnailRenderer& thumbnails() { return *m_thumbnails; }
    OnboardingProgressStore& onboardingProgress() { return *m_onboardingProgress; }
    // The Download Videos queue; the first call starts its start-up checks.
    DownloadQueueController& downloads();

private:
    Preferences& m_preferences;
    std::unique_ptr<ScreenCleanController> m_screenClean;
    std::unique_ptr<KeyboardLockService> m_keyboardLock;
    std::unique_ptr<MacControlService> m_mac;
    std::unique_ptr<HelperInstaller> m_installer;
    std::unique_ptr<SleepControlService> m_sleepControl;
    std::unique_ptr<PermissionSetupService> m_permissions;
    std::unique_ptr<SoundManager> m_sound;
    std::unique_ptr<BatteryAudioCoordinator> m_batteryAudio;
    std::unique_ptr<PowerMonitor> m_power;
    std::unique_ptr<ScreenshotShortcutService> m_screenshots;
    std::unique_ptr<HelperXPCClient> m_helperClient;
    std::unique_ptr<SlapDetectionService> m_knock;
    std::unique_ptr<DazurAdazoHistoryStore> m_imageHistory;
    std::unique_ptr<VaraVadidEdodHistoryStore> m_pdfHistory;
    std::unique_ptr<FMWThumbnailRenderer> m_thumbnails;
    std::unique_ptr<JobService> m_jobs;
    std::unique_ptr<OnboardingProgressStore> m_onboardingProgress;
    std::unique_ptr<DownloadHistoryStore> m_downloadHistory;
    std::unique_ptr<DownloadQueueController> m_downloads;
    bool m_downloadChecksStarted = false;
    std::unique_ptr<SoftwareUpdateManager> m_updates;
    std::unique_ptr<WhatsNewManager> m_whatsNew;
    std::unique_ptr<FeedbackSender> m_feedback;
    std::unique_ptr<UpdateWindow> m_updateWindow;
};

} // namespace tolvane
