/*
 * Builds the application's long-lived services and wires them together. The constructor makes them
 * in dependency order, since most receive references to earlier ones, and also hooks quitting and
 * queues one clean-up job. Two things are put off: the knock service is made by the first knock()
 * call, and the download queue, though made at once, starts its checks at the first downloads()
 * call. shellServices() passes both on as callables, so handing out the bundle triggers neither.
 * The application object must exist first, because the constructor connects to qApp.
 */
#include "app/AppServices.h"

#include "platform/linux/PowerSupply.h"
#include "platform/linux/X11KeyPoster.h"

#include "download/engine/DownloadFolders.h"
#include "download/engine/DownloadHistoryStore.h"
#include "download/engine/DownloadQueueController.h"
#include "download/engine/DownloadQueueWiring.h"
#include "image/DazurAdazoHistoryStore.h"
#include "onboarding/OnboardingProgressStore.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "platform/JobService.h"
#include "reactions/BatteryAudioCoordinator.h"
#include "reactions/PowerMonitor.h"
#include "reactions/ScreenshotShortcutService.h"
#include "reactions/SlapDetectionService.h"
#include "reactions/SoundManager.h"
#include "system/HelperInstaller.h"
#include "system/HelperXPCClient.h"
#include "system/KeyboardLockService.h"
#include "system/MacControlService.h"
#include "system/PermissionSetupService.h"
#include "system/SleepControlService.h"
#include "system/ui/KeyboardLockBanner.h"
#include "system/ui/ScreenClean.h"

#include "settings/FeedbackSender.h"
#include "settings/WhatsNewManager.h"
#include "settings/ui/UpdateWindows.h"
#include "settings/updater/SoftwareUpdateManager.h"

#include <QCoreApplication>
#include <QDateTime>

namespace tolvane {

AppServices::AppServices(Preferences& preferences) : m_preferences(preferences)
{
    // Every feature's work off the GUI thread, made first as every service may have some.
    m_jobs = std::make_unique<JobService>();
    // Made before the Mac control service, which is given a reference to it.
    m_screenClean = std::make_unique<ScreenCleanController>();
    KeyboardLockService::Options lockOptions;
    lockOptions.showBanner = showKeyboardLockBanner;
    m_keyboardLock = std::make_unique<KeyboardLockService>(std::move(lockOptions));
    m_mac = std::make_unique<MacControlService>(*m_screenClean, *m_jobs, MacControlService::Options{});
    m_installer = std::make_unique<HelperInstaller>(HelperInstaller::Options{});
    m_sleepControl = std::make_unique<SleepControlService>();
    // The lock, installer and sleep services are dereferenced here, so all three must already
    // exist; moving this line above any of them would dereference an empty pointer.
    m_permissions = std::make_unique<PermissionSetupService>(m_preferences, *m_keyboardLock, *m_installer,
                                                             *m_sleepControl, PermissionSetupService::Options{});
    m_sound = std::make_unique<SoundManager>(m_preferences);
    m_batteryAudio = std::make_unique<BatteryAudioCoordinator>(*m_sound);
    // The power source gets the job service, and the monitor gets the battery audio, which in turn
    // was built on the sound manager.
    m_power = std::make_unique<PowerMonitor>(m_preferences, makeSystemPowerSource(*m_jobs), *m_batteryAudio);
    m_screenshots = std::make_unique<ScreenshotShortcutService>(makeX11KeyPoster());
    m_helperClient = std::make_unique<HelperXPCClient>();
    m_imageHistory = std::make_unique<DazurAdazoHistoryStore>();
    m_pdfHistory = std::make_unique<VaraVadidEdodHistoryStore>();
    m_thumbnails = std::make_unique<FMWThumbnailRenderer>();
    // Quitting cancels every feature's jobs and waits for them to clean up (the destructor would too).
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, m_jobs.get(), [jobs = m_jobs.get()] { jobs->shutDown(); });
    m_onboardingProgress = std::make_unique<OnboardingProgressStore>(m_preferences);
    // Must precede the queue, whose options are built from this store.
    m_downloadHistory = std::make_unique<DownloadHistoryStore>();
    m_downloads = std::make_unique<DownloadQueueController>(
        downloads::systemQueueOptions(*m_downloadHistory, m_preferences, *m_jobs));
    // Request files of driver runs that ended with an earlier run of the application, once, off the GUI thread;
    // a request written from now on is a live run's. Quitting waits for it like any job.
    m_jobs->start([before = QDateTime::currentDateTimeUtc()](const CancelToken&) {
        // The cutoff was taken when the job was queued, not when it runs. Queued at 10:00:00 and
        // run at 10:00:03, it still compares against 10:00:00, so a request written at 10:00:02
        // counts as live.
        downloads::removeLeftoverRequestFiles(before);
    });
    // The quit handler connected just below comes after the job service's, and Qt calls slots in
    // connection order, so the jobs are shut down before a pending update is installed.
    m_updates = std::make_unique<SoftwareUpdateManager>(
        m_preferences, *m_jobs, SoftwareUpdateManager::Options{.updater = UpdaterConfig::standard(m_preferences)});
    // An update downloaded and verified in the background replaces the install as the application quits.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, m_updates.get(),
                     [updates = m_updates.get()] { updates->controller().installPendingUpdateAtQuit(); });
    // The updater's own window for a user's check.
    m_updateWindow = std::make_unique<UpdateWindow>();
    // The controller gets a plain pointer; m_updateWindow keeps the ownership.
    m_updates->controller().setUserDriver(m_updateWindow.get());
    m_whatsNew = std::make_unique<WhatsNewManager>(m_preferences, SoftwareUpdateManager::currentAppVersion());
    m_feedback = std::make_unique<FeedbackSender>(m_preferences, FeedbackSender::Options{});
}

// Defined here because unique_ptr needs the complete service types to delete them. Members go in
// reverse order of declaration, not of creation in the constructor: the download queue, for one,
// goes before the job service and history store it was given. Keep that in mind when moving a
// member in the header.
AppServices::~AppServices() = default;

SlapDetectionService& AppServices::knock()
{
    // The check takes no lock, so calls must come from one thread. Later calls return the same
    // object.
    if (!m_knock)
        m_knock = std::make_unique<SlapDetectionService>(*m_helperClient, m_preferences, *m_screenshots, *m_sound,
                                                         SlapDetectionService::Options{});
    return *m_knock;
}

DownloadQueueController& AppServices::downloads()
{
    if (!m_downloadChecksStarted) {
        // Set before the checks start, so a call to downloads() made from within them returns the
        // queue instead of starting them again.
        m_downloadChecksStarted = true;
        m_downloads->startUpChecks();
    }
    return *m_downloads;
}

LiveShellServices::Services AppServices::shellServices()
{
    // The bundle holds unowned pointers and lambdas that capture this, so it must not be used
    // after this object is gone. Designated initialisers must also keep to the order in which
    // Services declares its fields.
    return {.preferences = m_preferences,
            .permissions = *m_permissions,
            .mac = *m_mac,
            .keyboardLock = *m_keyboardLock,
            .sleepControl = *m_sleepControl,
            .power = *m_power,
            .sound = *m_sound,
            .knock = [this]() -> SlapDetectionService& { return knock(); },
            .downloads = [this]() -> DownloadQueueController& { return downloads(); },
            .screenshotDesktop = m_screenshots->desktop(),
            .imageHistory = m_imageHistory.get(),
            .pdfHistory = m_pdfHistory.get(),
            .jobs = m_jobs.get(),
            .thumbnails = m_thumbnails.get(),
            .updates = m_updates.get(),
            .whatsNew = m_whatsNew.get(),
            .feedback = m_feedback.get()};
}

} // namespace tolvane
