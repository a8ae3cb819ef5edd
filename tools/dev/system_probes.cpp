// Probes and scenes of the system services: the process runner, the desktop controls, disks, the keyboard
// lock, lid-closed awake and screen-clean mode.
#include "dev/DevRegistry.h"

#include "platform/WaitForResult.h"
#include "platform/linux/LogindInhibitor.h"
#include "system/HelperInstaller.h"
#include "system/HelperXPCClient.h"
#include "system/KeyboardLockService.h"
#include "system/PermissionSetupService.h"
#include "system/MacControlService.h"
#include "system/ScreenCleanPresenter.h"
#include "system/ProcessSession.h"
#include "system/ui/KeyboardLockBanner.h"
#include "system/ui/ScreenClean.h"
#include "system/SleepControlService.h"

#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>
#include <qcoro/qcorotask.h>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {
void printInhibitors()
{
    const auto list = waitForResult(logind::listInhibitors());
    if (!list) {
        out() << "inhibitors: unavailable (" << list.error() << ")\n";
        return;
    }
    out() << "inhibitors: " << list->size() << "\n";
    for (const auto& info : list.value())
        out() << "  " << info.what << " | " << info.who << " | " << info.why << " | " << info.mode << "\n";
    out().flush();
}

MacControlService makeService()
{
    static HeadlessScreenClean screenClean;
    return MacControlService(screenClean, MacControlService::Options{{}, {}, false});
}

void printState(MacControlService& service)
{
    out() << "desktop back-end: " << service.desktopBackend().name() << "\n"
          << "dark mode: " << (service.isDarkMode() ? "on" : "off")
          << (service.darkModeSupported() ? "" : " (unsupported)") << "\n"
          << "desktop icons hidden: " << (service.desktopIconsHidden() ? "yes" : "no")
          << (service.desktopIconsSupported() ? "" : " (unsupported)") << "\n"
          << "dock auto-hide: " << (service.dockAutoHide() ? "on" : "off")
          << (service.dockAutoHideSupported() ? "" : " (unsupported)") << "\n";
    for (const QString& message : {service.darkModeMessage(), service.desktopMessage(), service.dockMessage(),
                                   service.keepAwakeMessage()})
        if (!message.isEmpty())
            out() << "message: " << message << "\n";
}

void printDisks(const MacControlService& service)
{
    out() << "running from another volume: " << (service.isRunningFromInstallerVolume() ? "yes" : "no") << "\n";
    out() << "disks: " << service.ejectableDisks().size() << "\n";
    for (const EjectableDisk& disk : service.ejectableDisks())
        out() << "  " << disk.name << "  " << disk.url.toLocalFile() << "\n";
}

bool parseOnOff(const QString& word, bool& value)
{
    if (word == u"on"_s || word == u"true"_s)
        value = true;
    else if (word == u"off"_s || word == u"false"_s)
        value = false;
    else
        return false;
    return true;
}
} // namespace

TOLVANE_DEV_PROBE("run", "run [--timeout S] [--cancel-after S] -- PROGRAM ARGS…: one ProcessSession run",
                  [](const DevArgs& args) {
    if (args.rest().isEmpty()) {
        std::fprintf(stderr, "usage: probe run [--timeout S] [--cancel-after S] -- PROGRAM ARGS…\n");
        return 2;
    }
    auto session = ProcessSession::create(args.rest().first(), args.rest().mid(1), std::nullopt, args.number(u"timeout"_s));
    if (const auto cancelAfter = args.number(u"cancel-after"_s))
        QTimer::singleShot(int(*cancelAfter * 1000), [session] { session->cancel(); });
    QElapsedTimer clock;
    clock.start();
    const SystemProcessResult result = QCoro::waitFor(session->run());
    out() << "outcome: " << toRaw(result.outcome) << "\n"
          << "exitCode: " << result.exitCode << "\n"
          << "processIdentifier: " << result.processIdentifier << "\n"
          << "seconds: " << QString::number(double(clock.elapsed()) / 1000.0, 'f', 2) << "\n"
          << "stdout: " << result.stdout << (result.stdout.endsWith(u'\n') ? "" : "\n")
          << "stderr: " << result.stderr << (result.stderr.endsWith(u'\n') ? "" : "\n");
    return 0;
});

TOLVANE_DEV_PROBE("mac", "mac state | keep-awake on|off|cycle [--hold S] | empty-trash | dark-mode|desktop-icons|dock-autohide on|off",
                  [](const DevArgs& args) {
    const QStringList words = args.positional();
    const QString verb = words.value(0);
    MacControlService service = makeService();
    if (verb == u"state"_s) {
        QCoro::waitFor(service.refresh());
        printState(service);
        return 0;
    }
    if (verb == u"keep-awake"_s) {
        const QString mode = words.value(1);
        if (mode == u"on"_s || mode == u"cycle"_s) {
            QCoro::waitFor(service.setKeepAwake(true));
            out() << "keep awake: " << (service.keepAwakeEnabled() ? "on" : "off") << "\n";
            if (!service.keepAwakeMessage().isEmpty())
                out() << "message: " << service.keepAwakeMessage() << "\n";
            printInhibitors();
            if (const auto hold = args.number(u"hold"_s))
                waitUntil([] { return false; }, int(*hold * 1000));
            if (mode == u"on"_s)
                return service.keepAwakeEnabled() ? 0 : 1;
        }
        if (mode == u"off"_s || mode == u"cycle"_s) {
            QCoro::waitFor(service.setKeepAwake(false));
            out() << "keep awake: off\n";
            waitUntil([] { return false; }, 200); // let logind see the lock go
            printInhibitors();
            return 0;
        }
        std::fprintf(stderr, "usage: probe mac keep-awake on|off|cycle [--hold S]\n");
        return 2;
    }
    if (verb == u"empty-trash"_s) {
        const auto emptied = waitForResult(service.emptyTrash());
        out() << (emptied ? u"Trash emptied successfully."_s : emptied.error()) << "\n";
        return emptied ? 0 : 1;
    }
    bool value = false;
    if ((verb == u"dark-mode"_s || verb == u"desktop-icons"_s || verb == u"dock-autohide"_s)
        && parseOnOff(words.value(1), value)) {
        QCoro::waitFor(service.refresh());
        if (verb == u"dark-mode"_s)
            QCoro::waitFor(service.setDarkMode(value));
        else if (verb == u"desktop-icons"_s)
            QCoro::waitFor(service.setDesktopIconsHidden(!value));
        else
            QCoro::waitFor(service.setDockAutoHide(value));
        printState(service);
        return 0;
    }
    std::fprintf(stderr, "usage: probe mac state | keep-awake on|off|cycle | empty-trash | dark-mode|desktop-icons|dock-autohide on|off\n");
    return 2;
});

TOLVANE_DEV_PROBE("disks", "disks list | eject-all | eject NAME: external disks through UDisks2", [](const DevArgs& args) {
    const QString verb = args.positional().value(0, u"list"_s);
    MacControlService service = makeService();
    QCoro::waitFor(service.refreshEjectableDisks());
    if (verb == u"list"_s) {
        printDisks(service);
        return 0;
    }
    if (verb == u"eject-all"_s) {
        QCoro::waitFor(service.ejectAllDisks());
        out() << "eject message: " << service.ejectMessage() << "\n";
        if (!service.lastEjectDiagnosticDetail().isEmpty())
            out() << "detail: " << service.lastEjectDiagnosticDetail() << "\n";
        printDisks(service);
        return service.ejectMessage().isEmpty() ? 0 : 1;
    }
    if (verb == u"eject"_s) {
        const QString name = args.positional().value(1);
        for (const EjectableDisk& disk : service.ejectableDisks()) {
            if (disk.name != name)
                continue;
            const auto ejected = waitForResult(service.ejectDisk(disk));
            out() << (ejected ? u"ejected"_s : ejected.error()) << "\n";
            if (!ejected)
                out() << "detail: " << service.lastEjectDiagnosticDetail() << "\n";
            printDisks(service);
            return ejected ? 0 : 1;
        }
        out() << "no disk named " << name << "\n";
        return 1;
    }
    std::fprintf(stderr, "usage: probe disks list | eject-all | eject NAME\n");
    return 2;
});

TOLVANE_DEV_PROBE("keyboard-lock", "keyboard-lock [--seconds N]: locks the keyboard and reports until it unlocks",
                  [](const DevArgs& args) {
    KeyboardLockService service;
    QObject::connect(&service, &KeyboardLockService::statusMessageChanged, [](const QString& message) {
        out() << "status: " << message << "\n";
        out().flush();
    });
    out() << "accessibility: " << (service.hasAccessibilityPermission() ? "available" : "unavailable");
    if (!service.unavailableReason().isEmpty())
        out() << " (" << service.unavailableReason() << ")";
    out() << "\n";
    out().flush();
    if (!service.lock()) {
        out() << "lock: failed\n";
        return 1;
    }
    out() << "lock: on\n";
    out().flush();
    const int seconds = int(args.number(u"seconds"_s).value_or(130));
    waitUntil([&] { return !service.isLocked(); }, seconds * 1000);
    out() << "lock: " << (service.isLocked() ? "still on" : "off") << "\n";
    service.unlock(KeyboardLockService::UnlockReason::manual);
    return 0;
});

TOLVANE_DEV_PROBE("lid-awake", "lid-awake on|off|cycle: the logind lid-switch inhibitor", [](const DevArgs& args) {
    SleepControlService service;
    const QString mode = args.positional().value(0, u"cycle"_s);
    const auto switched = waitForResult(service.setLidClosedAwake(mode != u"off"_s, true));
    out() << "lid-closed awake: " << (service.isHeld() ? "on" : "off") << "\n";
    if (!switched)
        out() << "message: " << switched.error() << "\n";
    printInhibitors();
    if (mode == u"cycle"_s) {
        waitForResult(service.setLidClosedAwake(false, false));
        waitUntil([] { return false; }, 200);
        printInhibitors();
    }
    return switched ? 0 : 1;
});

TOLVANE_DEV_SCENE("screen-clean", "screen-clean window content [--progress 0…1] [--warning TEXT]",
                  [](const DevArgs& args) -> QWidget* {
    auto* view = new ScreenCleanContentView(args.value(u"warning"_s));
    view->setProgress(args.number(u"progress"_s).value_or(0.5));
    view->resize(int(args.number(u"width"_s).value_or(960)), int(args.number(u"height"_s).value_or(600)));
    view->setFixedSize(view->size());
    return view;
});

TOLVANE_DEV_SCENE("keyboard-lock-banner", "the keyboard-lock banner", [](const DevArgs&) -> QWidget* {
    auto* banner = new KeyboardLockBannerView;
    banner->setWindowFlags(Qt::Widget);
    return banner;
});

namespace {
HelperInstaller::Options installerOptions(const DevArgs& args)
{
    HelperInstaller::Options options;
    options.installPrefix = args.value(u"prefix"_s);
    options.helperExecutable = args.value(u"executable"_s);
    options.expectedSha256 = args.value(u"sha256"_s);
    options.systemctl = args.value(u"systemctl"_s);
    if (args.value(u"runner"_s) == u"direct"_s)
        options.runner = HelperInstaller::directRunner();
    return options;
}

const char* kindName(SensorAccessCheckResult::Kind kind)
{
    switch (kind) {
    case SensorAccessCheckResult::Kind::active: return "active";
    case SensorAccessCheckResult::Kind::needsSetup: return "needsSetup";
    case SensorAccessCheckResult::Kind::needsRepair: return "needsRepair";
    }
    return "?";
}

void printSensorStatus(const HelperInstaller& installer)
{
    const SensorAccessCheckResult status = installer.sensorAccessStatus();
    out() << "installed: " << (installer.isInstalled() ? "yes" : "no") << "\n"
          << "sensor access: " << kindName(status.kind);
    if (!status.reason.isEmpty())
        out() << " — " << status.reason;
    out() << "\n" << "permission status: " << toRaw(sensorStatusFor(status)) << "\n";
}
} // namespace

TOLVANE_DEV_PROBE("shell-quote", "shell-quote TEXT: the single-quoted shell word", [](const DevArgs& args) {
    out() << shellQuoted(args.positional().join(u' ')) << "\n";
    return 0;
});

TOLVANE_DEV_PROBE("install", "install [--prefix DIR] [--runner direct|pkexec] [--executable F] [--sha256 HEX] [--systemctl P]"
                  " [--print-script]: installs the sensor daemon",
                  [](const DevArgs& args) {
    HelperInstaller installer(installerOptions(args));
    if (args.has(u"print-script"_s)) {
        out() << installer.installScript(installer.helperExecutable(), installer.expectedSha256()) << "\n";
        return 0;
    }
    out() << "executable: " << installer.helperExecutable() << "\n";
    QObject::connect(&installer, &HelperInstaller::statusMessageChanged, [](const QString& message) {
        out() << "status: " << message << "\n";
        out().flush();
    });
    const bool active = QCoro::waitFor(installer.installAndWait());
    printSensorStatus(installer);
    return active ? 0 : 1;
});

TOLVANE_DEV_PROBE("sensor-check", "sensor-check [--prefix DIR]: what is installed of the sensor daemon", [](const DevArgs& args) {
    HelperInstaller installer(installerOptions(args));
    printSensorStatus(installer);
    return 0;
});

TOLVANE_DEV_PROBE("helper", "helper pause|resume|setMinAmplitude A COOLDOWN_MS|requestStatus [--bus ADDRESS]: calls the daemon",
                  [](const DevArgs& args) {
    HelperXPCClient client;
    const QString bus = args.value(u"bus"_s);
    if (!bus.isEmpty())
        client.setBusAddress(bus);
    const QString verb = args.positional().value(0);
    bool done = false;
    if (verb == u"requestStatus"_s) {
        int rc = 1;
        client.requestStatus([&](std::optional<HelperXPCClient::Status> status) {
            if (status) {
                out() << "paused: " << (status->isPaused ? "yes" : "no") << "\n"
                      << "minAmplitude: " << status->minAmplitude << "\n"
                      << "cooldownMs: " << status->cooldownMs << "\n";
                rc = 0;
            } else {
                out() << "no status\n";
            }
            done = true;
        });
        waitUntil([&] { return done; }, 8000);
        return rc;
    }
    if (verb == u"pause"_s)
        client.pause();
    else if (verb == u"resume"_s)
        client.resume();
    else if (verb == u"setMinAmplitude"_s && args.positional().size() == 3)
        client.setMinAmplitude(args.positional().at(1).toDouble(), args.positional().at(2).toLongLong());
    else {
        std::fprintf(stderr, "usage: probe helper pause|resume|setMinAmplitude A COOLDOWN_MS|requestStatus\n");
        return 2;
    }
    // One-way: give the call a moment to be delivered (or to fail and be logged).
    waitUntil([] { return false; }, 300);
    out() << "sent " << verb << "\n";
    return 0;
});

