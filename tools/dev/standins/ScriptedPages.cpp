// The stand-in services' pages: every service a page is built on, over a private state of their own.
#include "image/DazurAdazoHistoryStore.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "platform/JobService.h"
#include "platform/Preferences.h"
#include "reactions/BatteryAudioCoordinator.h"
#include "reactions/PowerMonitor.h"
#include "reactions/SoundManager.h"
#include "settings/FeedbackSender.h"
#include "settings/updater/SoftwareUpdateManager.h"
#include "standins/ScriptedPowerSource.h"
#include "standins/ScriptedShellServices.h"
#include "system/HelperInstaller.h"
#include "system/KeyboardLockService.h"
#include "system/MacControlService.h"
#include "system/PermissionSetupService.h"
#include "system/SleepControlService.h"
#include "system/ui/ScreenClean.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {
// The snapshot is set before the source is handed over, so its new owner finds 80 percent on the
// first read and the change signal goes out before anyone listens.
std::unique_ptr<PowerSource> batteryAtEighty()
{
    auto source = std::make_unique<ScriptedPowerSource>();
    PowerSnapshot snapshot;
    snapshot.hasInternalBattery = true;
    snapshot.batteryPercent = 80;
    source->setSnapshot(snapshot);
    return source;
}

// Trust is always reported as given, and the keyboard grab is switched off so that locking in a
// scene doesn't take the real keyboard.
KeyboardLockService::Options lockOptions()
{
    KeyboardLockService::Options options;
    options.trustSource = [] { return true; };
    options.grabKeyboard = false;
    return options;
}

// The prefix moves the helper's install location below `root`, which here is the pages' temporary
// folder.
HelperInstaller::Options installerOptions(const QString& root)
{
    HelperInstaller::Options options;
    options.installPrefix = root + u"/root"_s;
    options.refreshOnCreation = false;
    return options;
}

// Fixes the answers about the machine instead of detecting them, so pages look alike wherever the
// scenes run.
PermissionSetupService::Options permissionOptions()
{
    PermissionSetupService::Options options;
    options.knockHardwareSupported = true;
    options.lidClosedAwakeApplicable = false;
    options.accessibilityApplicable = true;
    options.refreshOnCreation = false;
    return options;
}

// Describes a copy installed properly but without a real key: the install folder lies inside the
// only root, the key is the placeholder, and launching reports failure. The updater itself isn't
// started.
SoftwareUpdateManager::Options updaterOptions(const QString& root)
{
    UpdaterConfig config;
    config.feedURL = [] { return QUrl(u"https://updates.tolvane.invalid/feed.json"_s); };
    config.publicKey = [] { return updatePublicKeyPlaceholder; };
    config.currentBuild = u"1"_s;
    config.roots = {root + u"/opt"_s};
    config.installFolder = root + u"/opt/Tolvane"_s;
    config.launch = [](const QString&) { return false; };
    config.downloadFolder = root + u"/downloads"_s;
    SoftwareUpdateManager::Options options;
    options.updater = config;
    options.startUpdater = false;
    return options;
}

// Gives a default-constructed endpoint, the same value the Feedback scene uses for "no service".
FeedbackSender::Options feedbackOptions()
{
    FeedbackSender::Options options;
    options.endpoint = [] { return FeedbackEndpoint{}; };
    return options;
}
} // namespace

// The order of the members is their wiring: each is built from those above it and destroyed before
// them. Moving a service above something it takes by reference would hand it an object not yet
// constructed.
struct ScriptedShellServices::Pages {
    JobService jobs;
    QTemporaryDir folder;
    Preferences preferences{folder.path() + u"/preferences.json"_s};
    ScreenCleanController screenClean;
    MacControlService mac{screenClean, jobs, MacControlService::Options{u"none"_s, {}, false}};
    KeyboardLockService keyboardLock{lockOptions()};
    HelperInstaller installer{installerOptions(folder.path())};
    SleepControlService sleepControl;
    // Needs the four services before it, so it has to stay below them.
    PermissionSetupService permissions{preferences, keyboardLock, installer, sleepControl, permissionOptions()};
    SoundManager sound{preferences};
    // Both callbacks are empty, so battery events run through the coordinator without a sound.
    BatteryAudioCoordinator batteryAudio{[](const QString&, ChargeEvent, double) {}, [] {}};
    PowerMonitor power{preferences, batteryAtEighty(), batteryAudio};
    DazurAdazoHistoryStore imageHistory{folder.path() + u"/image-history"_s};
    // The path is worked out once, during construction, and the callback returns its own copy.
    VaraVadidEdodHistoryStore pdfHistory{[path = folder.path() + u"/pdf-history"_s] { return path; }};
    FMWThumbnailRenderer thumbnails;
    SoftwareUpdateManager updates{preferences, jobs, updaterOptions(folder.path())};
    FeedbackSender feedback{preferences, feedbackOptions()};
};

// Hands out pointers into one set of pages, so repeated calls share the same state. The pointers
// are valid only while that set lives, and the download callback captures `this`, so the services
// object must outlive its use.
PageServices ScriptedShellServices::pageServices()
{
    // Builds the pages on the first call, so a scene that never asks for them doesn't pay for
    // them.
    if (!m_pages)
        m_pages = std::make_shared<Pages>();
    Pages& pages = *m_pages;
    // Designated initialisers must follow the order in which PageServices declares its fields. The
    // queue is passed as a callback and is therefore built only when a page asks for it, and an
    // `updateManager` that has been set takes precedence over the pages' own.
    return {.permissions = &pages.permissions,
            .mac = &pages.mac,
            .keyboardLock = &pages.keyboardLock,
            .sleepControl = &pages.sleepControl,
            .power = &pages.power,
            .sound = &pages.sound,
            .downloads = [this]() -> DownloadQueueController& { return downloads(); },
            .screenshotDesktop = ScreenshotDesktop::classic,
            .imageHistory = &pages.imageHistory,
            .pdfHistory = &pages.pdfHistory,
            .jobs = &pages.jobs,
            .thumbnails = &pages.thumbnails,
            .updates = updateManager ? updateManager : &pages.updates,
            .feedback = &pages.feedback};
}

} // namespace tolvane
