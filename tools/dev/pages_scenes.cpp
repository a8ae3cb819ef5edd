// The Mac Controls, Dudar Udi Dev and Battery pages over services on a private state: their own settings
// file, a scripted battery and no real desktop changes.
#include "dev/DevRegistry.h"

#include "platform/JobService.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "reactions/BatteryAudioCoordinator.h"
#include "reactions/PowerMonitor.h"
#include "reactions/SoundManager.h"
#include "reactions/ui/BatteryView.h"
#include "reactions/ui/VaduDeRuzView.h"
#include "standins/ScriptedPowerSource.h"
#include "system/HelperInstaller.h"
#include "system/KeyboardLockService.h"
#include "system/MacControlService.h"
#include "system/PermissionSetupService.h"
#include "system/SleepControlService.h"
#include "system/ui/MacControlsView.h"
#include "system/ui/ScreenClean.h"

#include <QCoreApplication>
#include <QDir>
#include <qcoro/qcorotask.h>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// A settings file of the scene's own, in a folder that lives as long as the run.
Preferences* scenePreferences() { return new Preferences(QDir(scratchFolder()).filePath(u"preferences.json"_s), qApp); }

// Builds a monitor over a scripted battery. The coordinator and the monitor become children of the
// owner, and the monitor is given the coordinator by reference, so both must live as long as the
// page that shows them.
PowerMonitor* scenePowerMonitor(Preferences& preferences, const DevArgs& args, QObject* owner)
{
    auto source = std::make_unique<ScriptedPowerSource>();
    PowerSnapshot snapshot;
    // --no-battery wins: --battery and --charging are then not read and the snapshot stays as
    // constructed. Otherwise the charge defaults to 80 percent, off the adapter unless --charging
    // is given.
    if (!args.has(u"no-battery"_s)) {
        snapshot.hasInternalBattery = true;
        snapshot.batteryPercent = static_cast<int>(args.number(u"battery"_s).value_or(80));
        snapshot.isPowerAdapterConnected = args.has(u"charging"_s);
    }
    // The snapshot must be set before the source is moved into the monitor, since the local
    // pointer is empty after that.
    source->setSnapshot(snapshot);
    // Both callbacks do nothing, so a charge event in a scene makes no sound through them.
    auto* audio = new BatteryAudioCoordinator([](const QString&, ChargeEvent, double) {}, [] {}, owner);
    return new PowerMonitor(preferences, std::move(source), *audio, {}, owner);
}

// The --accessibility word decides who answers whether access is granted. "granted", also used
// when the option is missing, installs an answer of true. "session" installs none and leaves the
// service to its own default. Other words, "missing" among them, install an answer of false.
KeyboardLockService* sceneKeyboardLock(const DevArgs& args, QObject* owner)
{
    KeyboardLockService::Options options;
    const QString access = args.value(u"accessibility"_s, u"granted"_s);
    if (access != u"session"_s)
        options.trustSource = [granted = access == u"granted"_s] { return granted; };
    // Keep this off: the mac-controls scene really calls lock() on this service, and a scene must
    // not take the keyboard from the desktop it runs on.
    options.grabKeyboard = false;
    auto* lock = new KeyboardLockService(options, owner);
    // Reads the answer at once, so that the page finds the permission already settled when it is
    // built.
    lock->refreshAccessibilityPermission();
    return lock;
}

} // namespace

TOLVANE_DEV_SCENE("mac-controls",
                  "the Desktop Controls page [--desktop NAME] [--no-battery] [--keep-awake] [--accessibility "
                  "granted|missing|session] [--trash-message TEXT] [--eject-message TEXT] [--lid-message TEXT]",
                  [](const DevArgs& args) -> QWidget* {
                      // The services hang on an owner that lives as long as the application, while
                      // the view is returned without that parent. The view is built on references
                      // to them, so they must outlive it.
                      auto* owner = new QObject(qApp);
                      Preferences* preferences = scenePreferences();
                      auto* screenClean = new ScreenCleanController(owner);
                      auto* jobs = new JobService(owner);
                      // The desktop is the word "none" unless --desktop names one; the running
                      // session is not consulted here, unlike in the knock scene.
                      auto* service = new MacControlService(
                          *screenClean, *jobs,
                          MacControlService::Options{args.value(u"desktop"_s, u"none"_s), {}, false}, owner);
                      // Blocks until the coroutine has finished, so the page is built on a
                      // refreshed state and not on one still loading.
                      QCoro::waitFor(service->refresh());
                      if (args.has(u"keep-awake"_s))
                          QCoro::waitFor(service->setKeepAwake(true));
                      // The messages are set after the refresh and the keep-awake call, so
                      // whatever those two leave in them is replaced by the texts from the command
                      // line.
                      service->setTrashMessage(args.value(u"trash-message"_s));
                      service->setEjectMessage(args.value(u"eject-message"_s));
                      auto* lock = sceneKeyboardLock(args, owner);
                      // Tries to lock while the installed answer is false, which leaves the
                      // service in the state that follows an attempt without access. This needs
                      // the word "missing" to be given; the other values skip it.
                      if (args.value(u"accessibility"_s) == u"missing"_s)
                          lock->lock();
                      auto* sleep = new SleepControlService(owner);
                      auto* view = new MacControlsView(*service, *lock, *scenePowerMonitor(*preferences, args, owner),
                                                       *sleep);
                      view->resize(static_cast<int>(args.number(u"width"_s).value_or(1000)),
                                   static_cast<int>(args.number(u"height"_s).value_or(860)));
                      return view;
                  });

TOLVANE_DEV_SCENE("knock",
                  "the Dudar Udi Dev page [--state first-run|screenshot] [--accessibility "
                  "granted|missing|session] [--sensor-attention]",
                  [](const DevArgs& args) -> QWidget* {
                      auto* owner = new QObject(qApp);
                      Preferences* preferences = scenePreferences();
                      const QString state = args.value(u"state"_s, u"first-run"_s);
                      // The settings are written before the permission service and the view are
                      // created from these preferences. Another --state word changes nothing in
                      // the file.
                      if (state == u"screenshot"_s) {
                          preferences->setBool(prefkeys::slapSoundsEnabled, true);
                          preferences->setString(prefkeys::knockAction, rawValue(KnockAction::screenshot));
                      }
                      auto* lock = sceneKeyboardLock(args, owner);
                      PermissionSetupService::Options options;
                      // The hardware and lid answers are fixed, so the page looks the same on each
                      // machine. The refresh on creation is off because the status is set by hand
                      // below.
                      options.knockHardwareSupported = true;
                      options.lidClosedAwakeApplicable = false;
                      options.accessibilityApplicable = args.value(u"accessibility"_s, u"missing"_s) != u"session"_s;
                      options.refreshOnCreation = false;
                      auto* installer = new HelperInstaller(HelperInstaller::Options{}, owner);
                      auto* sleep = new SleepControlService(owner);
                      auto* permissions = new PermissionSetupService(*preferences, *lock, *installer, *sleep, options,
                                                                     owner);
                      // Only "granted" gives an active status. "session" ends up as needed too,
                      // but for it the permission was marked as not applicable in the options
                      // above.
                      if (args.value(u"accessibility"_s, u"missing"_s) == u"granted"_s)
                          permissions->setAccessibilityStatus(PermissionStatus::active);
                      else
                          permissions->setAccessibilityStatus(PermissionStatus::needed);
                      auto* view = new VaduDeRuzView(
                          *preferences, *permissions,
                          screenshotDesktopFrom(args.value(u"desktop"_s, qEnvironmentVariable("XDG_CURRENT_DESKTOP"))),
                          [](const QString&) {}, [] {}, args.has(u"sensor-attention"_s));
                      // The screenshot state gets a default height of 1700 instead of 1000;
                      // --height overrides either.
                      view->resize(
                          static_cast<int>(args.number(u"width"_s).value_or(1000)),
                          static_cast<int>(args.number(u"height"_s).value_or(state == u"screenshot"_s ? 1700 : 1000)));
                      return view;
                  });

TOLVANE_DEV_SCENE("battery", "the Battery page [--battery PERCENT | --no-battery] [--master off] [--custom-title TEXT]",
                  [](const DevArgs& args) -> QWidget* {
                      auto* owner = new QObject(qApp);
                      Preferences* preferences = scenePreferences();
                      PowerMonitor* power = scenePowerMonitor(*preferences, args, owner);
                      // Only the word "off" turns the reactions off; a missing option or another
                      // word leaves them on.
                      power->setChargeReactionsEnabled(args.value(u"master"_s, u"on"_s) != u"off"_s);
                      // The custom preset is chosen for the battery percentage event alone, so the
                      // page opens with a custom interval there.
                      power->setRepeatIntervalPreset(RepeatIntervalPreset::custom, ChargeEvent::batteryPercentage);
                      auto* sound = new SoundManager(*preferences, owner);
                      auto* view = new BatteryView(*power, *sound);
                      // The default height is 1400, or 320 with --no-battery; --height overrides
                      // both.
                      view->resize(
                          static_cast<int>(args.number(u"width"_s).value_or(1000)),
                          static_cast<int>(args.number(u"height"_s).value_or(args.has(u"no-battery"_s) ? 320 : 1400)));
                      return view;
                  });
