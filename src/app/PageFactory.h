#pragma once

#include "app/NavItem.h"
#include "reactions/ScreenshotShortcutService.h"

#include <QStringList>
#include <functional>

class QWidget;

namespace tolvane {

class DazurAdazoHistoryStore;
class DownloadQueueController;
class FMWThumbnailRenderer;
class FeedbackSender;
class KeyboardLockService;
class MacControlService;
class JobService;
class PermissionSetupService;
class PowerMonitor;
class Preferences;
class ShellServices;
class SleepControlService;
class SoftwareUpdateManager;
class SoundManager;
class VaraVadidEdodHistoryStore;

// Every service a page of the main window is built on. The application hands in its own, made once
// (AppServices); tests and tolvane-dev hand in stand-ins. None may be left out: the application does not
// start without all of them (missingPageServices).
struct PageServices {
    PermissionSetupService* permissions = nullptr;
    MacControlService* mac = nullptr;
    KeyboardLockService* keyboardLock = nullptr;
    SleepControlService* sleepControl = nullptr;
    PowerMonitor* power = nullptr;
    SoundManager* sound = nullptr;
    // The Download Videos queue (its page and the Settings engine rows); the first call starts its checks.
    std::function<DownloadQueueController&()> downloads;
    ScreenshotDesktop screenshotDesktop = ScreenshotDesktop::classic;
    DazurAdazoHistoryStore* imageHistory = nullptr;
    VaraVadidEdodHistoryStore* pdfHistory = nullptr;
    JobService* jobs = nullptr;
    FMWThumbnailRenderer* thumbnails = nullptr;
    SoftwareUpdateManager* updates = nullptr;
    FeedbackSender* feedback = nullptr;
};

// The names of the services left out ("jobs", "feedback", …), in the order PageServices lists them;
// empty when every one is there.
QStringList missingPageServices(const PageServices& services);

// What a page does outside itself, carried out by the main window's content.
struct PageActions {
    std::function<void(NavItem)> select;
    std::function<void(const QString& soundPath)> previewKnockSound;
    std::function<void(bool enabled)> setLaunchAtStartup;
};

// The page shown for a sidebar item, on `services`; `shell` gives the state the pages read at building
// (the knock hardware, the desktop's Dock or Panel, the battery switch) and its changes. `knockEnabled`
// is the knock reactions' switch the Home page shows. Every item has its page; a service the page needs
// and `services` lacks is a fault of the caller, and ends the program with a fatal log line.
QWidget* buildPage(NavItem item, const PageServices& services, ShellServices& shell, Preferences& preferences,
                   bool knockEnabled, const PageActions& actions);

} // namespace tolvane
