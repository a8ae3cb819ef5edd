// Probes and scenes of the system services: the process runner, the desktop controls, disks, the keyboard
// lock, lid-closed awake and screen-clean mode.
#include "dev/DevRegistry.h"

#include "platform/JobService.h"
#include "platform/Preferences.h"
#include "platform/ProcessSession.h"
#include "platform/WaitForResult.h"
#include "platform/linux/LogindInhibitor.h"
#include "platform/linux/SystemBus.h"
#include "reactions/BatteryAudioCoordinator.h"
#include "reactions/PowerMonitor.h"
#include "standins/ScriptedPowerSource.h"
#include "system/HelperInstaller.h"
#include "system/HelperXPCClient.h"
#include "system/KeyboardLockService.h"
#include "system/MacControlService.h"
#include "system/PermissionSetupService.h"
#include "system/ScreenCleanPresenter.h"
#include "system/SleepControlService.h"
#include "system/ui/KeyboardLockBanner.h"
#include "system/ui/MacControlsView.h"
#include "system/ui/ScreenClean.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <csignal>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {
void printInhibitors()
{
    // Blocks until logind has answered. A failed query is printed as "unavailable" with its error,
    // which keeps it apart from a successful answer with no locks, printed as 0.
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
    // Both are static because the returned service is built on references to them and outlives
    // this call. The job service is also a child of qApp, so it goes with the application.
    static HeadlessScreenClean screenClean;
    static auto* jobs = new JobService(qApp);
    return MacControlService(screenClean, *jobs, MacControlService::Options{{}, {}, false});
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
    // A message is printed only when it has text, so a run without trouble shows just the state
    // lines above.
    for (const QString& message :
         {service.darkModeMessage(), service.desktopMessage(), service.dockMessage(), service.keepAwakeMessage()})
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

// Accepts exactly on, true, off and false, in lower case. For any other word, a missing one
// included, it returns false and leaves `value` as it was, so callers must test the result before
// using the value.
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

TOLVANE_DEV_PROBE("run", "run [--timeout S] [--cancel-after S] [--lines] -- PROGRAM ARGS…: one ProcessSession run",
                  [](const DevArgs& args) {
                      // The probes share their exit codes: 2 for wrong usage, 1 for an operation
                      // that failed, 0 otherwise.
                      if (args.rest().isEmpty()) {
                          std::fprintf(
                              stderr, "usage: probe run [--timeout S] [--cancel-after S] [--lines] -- PROGRAM ARGS…\n");
                          return 2;
                      }
                      // The first word after the options is the program and the rest are its
                      // arguments: `-- ls -l /tmp` runs ls with -l and /tmp. Without --timeout the
                      // number is empty, and no limit is passed on.
                      auto session = ProcessSession::create(args.rest().first(), args.rest().mid(1), std::nullopt,
                                                            args.number(u"timeout"_s));
                      // --lines: print each line as it arrives ("out| …", "err| …") instead of collecting the output.
                      if (args.has(u"lines"_s)) {
                          // Makes one printer per stream. The tag is captured as a pointer, which
                          // is enough because string literals live as long as the program.
                          // Qt::endl flushes, so a line appears when it arrives even if the output
                          // goes to a pipe.
                          auto print = [](const char* tag) {
                              return [tag](const ProcessOutputLine& line) {
                                  out() << tag << QString::fromUtf8(line.bytes) << (line.truncated ? " [cut]" : "")
                                        << (line.lineFeed ? "" : " [no line feed]") << Qt::endl;
                              };
                          };
                          session->streamLines({print("out| "), print("err| ")});
                      }
                      // Set up before the run starts, because the wait below does not return until
                      // the process is over; the timer fires inside that wait. A value of 0.5
                      // cancels after 500 ms.
                      if (const auto cancelAfter = args.number(u"cancel-after"_s))
                          QTimer::singleShot(int(*cancelAfter * 1000), [session] { session->cancel(); });
                      QElapsedTimer clock;
                      clock.start();
                      // Runs an event loop until the session finishes, which lets the line
                      // callbacks and the cancel timer work. The clock was started just before, so
                      // the printed time includes launching the process.
                      const SystemProcessResult result = QCoro::waitFor(session->run());
                      // The child's exit code is only printed. The probe itself returns 0 even if
                      // the program failed, timed out or was cancelled. A line feed is added after
                      // output that does not end in one, empty output included, so the next label
                      // starts on its own line.
                      out() << "outcome: " << toRaw(result.outcome) << "\n"
                            << "exitCode: " << result.exitCode << "\n"
                            << "processIdentifier: " << result.processIdentifier << "\n"
                            << "seconds: " << QString::number(double(clock.elapsed()) / 1000.0, 'f', 2) << "\n"
                            << "stdout: " << result.standardOutput
                            << (result.standardOutput.endsWith(u'\n') ? "" : "\n") << "stderr: " << result.standardError
                            << (result.standardError.endsWith(u'\n') ? "" : "\n");
                      return 0;
                  });

TOLVANE_DEV_PROBE(
    "mac",
    "mac state | keep-awake on|off|cycle [--hold S] | empty-trash | dark-mode|desktop-icons|dock-autohide on|off",
    [](const DevArgs& args) {
        const QStringList words = args.positional();
        // value() gives an empty string when the word is missing, so a bare `mac` matches no verb
        // and reaches the usage text at the end.
        const QString verb = words.value(0);
        MacControlService service = makeService();
        if (verb == u"state"_s) {
            QCoro::waitFor(service.refresh());
            printState(service);
            return 0;
        }
        if (verb == u"keep-awake"_s) {
            const QString mode = words.value(1);
            // `cycle` takes this branch and then the one for `off`; `on` returns at the end of
            // this one. The lock belongs to this process's service, so it is listed while the
            // service still exists.
            if (mode == u"on"_s || mode == u"cycle"_s) {
                QCoro::waitFor(service.setKeepAwake(true));
                out() << "keep awake: " << (service.keepAwakeEnabled() ? "on" : "off") << "\n";
                if (!service.keepAwakeMessage().isEmpty())
                    out() << "message: " << service.keepAwakeMessage() << "\n";
                printInhibitors();
                // The condition is never true, so the wait lasts its full time: --hold 2.5 keeps
                // the lock for 2500 ms. Without --hold there is no pause.
                if (const auto hold = args.number(u"hold"_s))
                    waitUntil([] { return false; }, int(*hold * 1000));
                // For `on` the exit code tells whether the lock was really obtained, as the
                // service reports it after the call.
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
        // The second word is parsed only when the verb fits, and the branch is entered only if
        // both are good. `dark-mode maybe` therefore changes nothing and ends at the usage text.
        if ((verb == u"dark-mode"_s || verb == u"desktop-icons"_s || verb == u"dock-autohide"_s)
            && parseOnOff(words.value(1), value)) {
            // Reads the current state of the desktop first, because printState() below reports all
            // three controls and not just the one being changed. The word for desktop-icons says
            // whether they are shown, while the setter takes hidden, hence the negation:
            // `desktop-icons on` calls setDesktopIconsHidden(false).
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
        std::fprintf(stderr,
                     "usage: probe mac state | keep-awake on|off|cycle | empty-trash | "
                     "dark-mode|desktop-icons|dock-autohide on|off\n");
        return 2;
    });

TOLVANE_DEV_PROBE("disks", "disks list | eject-all | eject NAME: external disks through UDisks2",
                  [](const DevArgs& args) {
                      // With no word given the probe lists, which changes nothing.
                      const QString verb = args.positional().value(0, u"list"_s);
                      MacControlService service = makeService();
                      // Fills the service's disk list. Listing and the search by name both read
                      // that list, so this has to come before either.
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
                          // The call gives no result of its own here, so an empty eject message
                          // stands for success and any text for failure.
                          return service.ejectMessage().isEmpty() ? 0 : 1;
                      }
                      if (verb == u"eject"_s) {
                          const QString name = args.positional().value(1);
                          // Names must match exactly, and only the first disk with the name is
                          // ejected. The function returns straight after the attempt, so the loop
                          // never goes on over a list that the eject may have changed.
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
                      // Connected before lock() so that messages sent while locking are printed
                      // too. Each one is flushed at once, since the probe may then wait for
                      // minutes.
                      QObject::connect(&service, &KeyboardLockService::statusMessageChanged,
                                       [](const QString& message) {
                                           out() << "status: " << message << "\n";
                                           out().flush();
                                       });
                      out() << "accessibility: "
                            << (service.hasAccessibilityPermission() ? "available" : "unavailable");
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
                      // Gives up after 130 seconds unless --seconds says otherwise. The wait ends
                      // earlier as soon as the service reports that the keyboard is unlocked.
                      const int seconds = int(args.number(u"seconds"_s).value_or(130));
                      waitUntil([&] { return !service.isLocked(); }, seconds * 1000);
                      // Printed before the unlock below, so "still on" means that the time ran out
                      // with the lock in place.
                      out() << "lock: " << (service.isLocked() ? "still on" : "off") << "\n";
                      // Called on both outcomes, so the probe does not end with the keyboard still
                      // locked after a timeout.
                      service.unlock(KeyboardLockService::UnlockReason::manual);
                      return 0;
                  });

TOLVANE_DEV_PROBE("lid-awake", "lid-awake on|off|cycle: the logind lid-switch inhibitor", [](const DevArgs& args) {
    SleepControlService service;
    const QString mode = args.positional().value(0, u"cycle"_s);
    // Any word other than `off` switches on, so `on`, `cycle` and no word at all start the same
    // way.
    const auto switched = waitForResult(service.setLidClosedAwake(mode != u"off"_s, true));
    out() << "lid-closed awake: " << (service.isHeld() ? "on" : "off") << "\n";
    if (!switched)
        out() << "message: " << switched.error() << "\n";
    printInhibitors();
    // The second listing is there to be compared with the first: the lock should be gone from it.
    // The short wait gives logind time to notice the release. The exit code still comes from the
    // first switch.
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
                      // Starts half full, so that both the filled and the empty part of the
                      // progress display can be seen without an option.
                      view->setProgress(args.number(u"progress"_s).value_or(0.5));
                      view->resize(int(args.number(u"width"_s).value_or(960)),
                                   int(args.number(u"height"_s).value_or(600)));
                      // Pins the size just set, so a layout around the scene cannot stretch or
                      // shrink the view and pictures of it stay comparable.
                      view->setFixedSize(view->size());
                      return view;
                  });

TOLVANE_DEV_SCENE("keyboard-lock-banner", "the keyboard-lock banner", [](const DevArgs&) -> QWidget* {
    auto* banner = new KeyboardLockBannerView;
    // Replaces whatever window flags the banner has with those of a plain widget, so it can be
    // shown inside the scene and not as a special window.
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
    // Only the exact word `direct` sets a runner. Anything else, `pkexec` and a missing option
    // included, leaves the default of Options in place.
    if (args.value(u"runner"_s) == u"direct"_s)
        options.runner = HelperInstaller::directRunner();
    return options;
}

const char* kindName(SensorAccessCheckResult::Kind kind)
{
    // There is no default label, so compilers can warn when a new kind is added without a name.
    // The "?" below covers a value outside the enumerators.
    switch (kind) {
    case SensorAccessCheckResult::Kind::active:
        return "active";
    case SensorAccessCheckResult::Kind::needsSetup:
        return "needsSetup";
    case SensorAccessCheckResult::Kind::needsRepair:
        return "needsRepair";
    }
    return "?";
}

void printSensorStatus(const HelperInstaller& installer)
{
    // Asked once and used for all lines, so the kind, the reason and the permission status derived
    // from it describe the same moment.
    const SensorAccessCheckResult status = installer.sensorAccessStatus();
    out() << "installed: " << (installer.isInstalled() ? "yes" : "no") << "\n"
          << "sensor access: " << kindName(status.kind);
    if (!status.reason.isEmpty())
        out() << " — " << status.reason;
    out() << "\n"
          << "permission status: " << toRaw(sensorStatusFor(status)) << "\n";
}
} // namespace

TOLVANE_DEV_PROBE("shell-quote", "shell-quote TEXT: the single-quoted shell word", [](const DevArgs& args) {
    // The words are joined with single spaces before quoting, so `shell-quote a b` gives one
    // quoted word holding "a b". Text with several spaces in a row has to be passed as one
    // argument.
    out() << shellQuoted(args.positional().join(u' ')) << "\n";
    return 0;
});

TOLVANE_DEV_PROBE("install",
                  "install [--prefix DIR] [--runner direct|pkexec] [--executable F] [--sha256 HEX] [--systemctl P]"
                  " [--print-script]: installs the sensor daemon",
                  [](const DevArgs& args) {
                      HelperInstaller installer(installerOptions(args));
                      // Prints the script and returns before the install call, so this option
                      // changes nothing on the system. It uses the installer's own executable and
                      // checksum, after the command-line options have been applied.
                      if (args.has(u"print-script"_s)) {
                          out() << installer.installScript(installer.helperExecutable(), installer.expectedSha256())
                                << "\n";
                          return 0;
                      }
                      out() << "executable: " << installer.helperExecutable() << "\n";
                      QObject::connect(&installer, &HelperInstaller::statusMessageChanged, [](const QString& message) {
                          out() << "status: " << message << "\n";
                          out().flush();
                      });
                      // Waits for the installation with the event loop running, so status messages
                      // are printed along the way. The installed state is shown after a failure as
                      // well, which helps to see how far it got.
                      const bool active = QCoro::waitFor(installer.installAndWait());
                      printSensorStatus(installer);
                      return active ? 0 : 1;
                  });

TOLVANE_DEV_PROBE("sensor-check", "sensor-check [--prefix DIR]: what is installed of the sensor daemon",
                  [](const DevArgs& args) {
                      HelperInstaller installer(installerOptions(args));
                      printSensorStatus(installer);
                      return 0;
                  });

TOLVANE_DEV_PROBE(
    "helper", "helper pause|resume|setMinAmplitude A COOLDOWN_MS|requestStatus [--bus ADDRESS]: calls the daemon",
    [](const DevArgs& args) {
        HelperXPCClient client;
        const QString bus = args.value(u"bus"_s);
        // Must be set before the first call is made. Without --bus the client keeps its own
        // default.
        if (!bus.isEmpty())
            client.setBusAddress(bus);
        const QString verb = args.positional().value(0);
        bool done = false;
        if (verb == u"requestStatus"_s) {
            // Starts as failure and becomes 0 only when a status arrives. An empty answer and no
            // answer within 8 seconds therefore both exit with 1, but only the empty answer prints
            // "no status".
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
        // setMinAmplitude needs exactly three words, the verb among them: `setMinAmplitude 0.3
        // 500` sends 0.3 and 500. With a value missing or one too many it falls through to the
        // usage text.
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
        // Reports only that the call was made. No answer is awaited, so exit code 0 does not show
        // that the daemon acted on it.
        out() << "sent " << verb << "\n";
        return 0;
    });

namespace {
// A private system bus for a probe: a dbus-daemon of the system type with python3-dbusmock stand-ins on it.
// Every process it starts is stopped by its PID when it goes.
class StandInSystemBus {
public:
    StandInSystemBus()
    {
        const QString config = m_folder.filePath(u"bus.conf"_s);
        QFile file(config);
        // A constructor that gives up leaves the address empty. That is the only sign of failure,
        // so callers must check address() before they use the bus.
        if (!m_folder.isValid() || !file.open(QIODevice::WriteOnly))
            return;
        // The socket is created inside the temporary folder and goes away with it. The policy lets
        // any client own any name, which the mock needs in order to appear as
        // org.freedesktop.UDisks2 without system configuration.
        file.write(u"<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>system</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>\n"
                   "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n"_s.arg(m_folder.path())
                       .toUtf8());
        // Writes out what is still buffered; the daemon would otherwise read an incomplete
        // configuration.
        file.close();
        // With --nofork the daemon stays the process started here, so the PID known to QProcess is
        // the right one to stop later. The address is printed to standard output, which is why
        // this process is not started quiet.
        QProcess* daemon = start(u"dbus-daemon"_s,
                                 {u"--config-file="_s + config, u"--nofork"_s, u"--print-address=1"_s},
                                 QProcessEnvironment::systemEnvironment(), false);
        if (!daemon)
            return;
        // Ends on a line of output or on the daemon's exit, so a rejected configuration is noticed
        // at once and not after 10 seconds. In either failure no line starting with "unix:" is
        // read, and the address stays empty.
        waitUntil([&] { return daemon->canReadLine() || daemon->state() == QProcess::NotRunning; }, 10000);
        const QString line = QString::fromUtf8(daemon->readLine()).trimmed();
        if (line.startsWith(u"unix:"_s))
            m_address = line;
    }

    ~StandInSystemBus()
    {
        // Goes backwards, so the mocks are stopped before the bus they are connected to. The
        // folder is a member and is removed only after this body has run.
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
            QProcess& process = **it;
            // This check matters for more than speed: a QProcess that is not running has the PID
            // 0, and kill() with 0 signals the whole process group, this probe included.
            if (process.state() == QProcess::NotRunning)
                continue;
            ::kill(pid_t(process.processId()), SIGTERM);
            // A process gets 3 seconds to end by itself before it is killed. The second wait
            // collects the killed process, so that QProcess is not destroyed while it still runs.
            if (!process.waitForFinished(3000)) {
                ::kill(pid_t(process.processId()), SIGKILL);
                process.waitForFinished(3000);
            }
        }
    }

    QString address() const { return m_address; }

    // Starts `python3 -m dbusmock --system --template T --parameters P` and waits until it owns `busName`
    // (ask with systembus::setAddress(address()) made).
    bool startMock(const QString& templatePath, const QString& busName, const QJsonObject& parameters)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set only in the child's environment. It makes dbusmock's --system mean this private bus
        // and not the machine's own.
        env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, m_address);
        // The JSON is passed as one argument with no shell in between, so its quotes and spaces
        // need no escaping.
        const QString json = QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact));
        if (!start(u"/usr/bin/python3"_s,
                   {u"-m"_s, u"dbusmock"_s, u"--system"_s, u"--template"_s, templatePath, u"--parameters"_s, json}, env,
                   true))
            return false;
        // A started interpreter does not own the name yet, and calls sent before it does would
        // find no service. The check goes through this process's own connection, so the address
        // must already point to this bus. Returns false after 10 seconds.
        return waitUntil([&] { return systembus::connection().interface()->isServiceRegistered(busName).value(); },
                         10000);
    }

private:
    QProcess* start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, bool quiet)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        // Nobody reads the output of a quiet process, so it is discarded and does not pile up in
        // QProcess's buffer.
        if (quiet)
            process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program, arguments);
        if (!process->waitForStarted(5000))
            return nullptr;
        // Only a started process is kept. The returned pointer stays valid when the vector grows,
        // because growing moves the owning pointers and not the QProcess objects.
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    QTemporaryDir m_folder;
    QString m_address;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// One step of a responsiveness run: what starts it and when it is over.
struct Step {
    QString name;
    // Called once, after the step before it is done.
    std::function<void()> begin;
    // Polled from the timer on the thread being measured, so it must only look at state and never
    // wait.
    std::function<bool()> done;
};

QAbstractButton* buttonIn(QWidget& view, const QString& textOrName)
{
    // Compares the visible text and the accessible name, so a button that shows only an icon can
    // be found too. The match is exact and the first one wins; callers must handle null.
    for (QAbstractButton* button : view.findChildren<QAbstractButton*>())
        if (button->text() == textOrName || button->accessibleName() == textOrName)
            return button;
    return nullptr;
}

// Counts the paint events of every widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Installed on the application object, the filter sees the events of all widgets on the
        // main thread. It returns false, so the widgets still receive their events and really
        // paint.
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
} // namespace

TOLVANE_DEV_PROBE(
    "responsiveness",
    "responsiveness mac-controls [--udisks-delay S] [--max-gap-ms MS] [--udisks-template FILE]: shows "
    "the Mac Controls page over a UDisks2 stand-in whose every call takes S seconds (5), refreshes the "
    "disks and ejects them all, counting event-loop turns on a 16 ms timer; fails when two turns lie "
    "more than MS (250) apart",
    [](const DevArgs& args) {
        if (args.positional().value(0) != u"mac-controls"_s) {
            std::fprintf(stderr, "usage: probe responsiveness mac-controls [--udisks-delay S] [--max-gap-ms MS]\n");
            return 2;
        }
        const double delay = args.number(u"udisks-delay"_s).value_or(5.0);
        const qint64 maxGapMs = qint64(args.number(u"max-gap-ms"_s).value_or(250));
        const QString udisksTemplate = args.value(
            u"udisks-template"_s, QStringLiteral(TOLVANE_SOURCE_DIR "/tests/system/udisks2_template.py"));
        // Tested before anything is started, so a machine without these files gets exit code 2 and
        // is not mistaken for a page that was too slow.
        if (!QFile::exists(u"/usr/lib/python3/dist-packages/dbusmock/__init__.py"_s)
            || !QFile::exists(udisksTemplate)) {
            std::fprintf(stderr, "responsiveness: python3-dbusmock and %s are needed\n", qPrintable(udisksTemplate));
            return 2;
        }

        // Declared before the bus, so the two mount folders outlast the mock that is told to use
        // them.
        QTemporaryDir media;
        QDir(media.path()).mkpath(u"a"_s);
        QDir(media.path()).mkpath(u"b"_s);
        StandInSystemBus bus;
        systembus::setAddress(bus.address());
        // An empty address is tested first, so no mock is started without a bus.
        if (bus.address().isEmpty()
            || !bus.startMock(udisksTemplate, u"org.freedesktop.UDisks2"_s,
                              QJsonObject{{u"mount_a"_s, media.filePath(u"a"_s)},
                                          {u"mount_b"_s, media.filePath(u"b"_s)},
                                          {u"busy"_s, u"b"_s},
                                          {u"delay"_s, delay}})) {
            std::fprintf(stderr, "responsiveness: the private system bus or the UDisks2 stand-in did not start\n");
            // Puts the default address back before the private bus goes; the normal way out does
            // the same.
            systembus::setAddress({});
            return 1;
        }

        // The real page on the real services; the keyboard and the battery stay out of it.
        Preferences preferences(media.filePath(u"preferences.json"_s));
        // The services are declared before the view that gets references to them, so the view is
        // destroyed first.
        HeadlessScreenClean screenClean;
        JobService jobs;
        MacControlService service(screenClean, jobs, MacControlService::Options{u"none"_s, {}, false});
        KeyboardLockService::Options lockOptions;
        // Answers the permission question with yes, while the line below keeps the real keyboard
        // from being grabbed.
        lockOptions.trustSource = [] { return true; };
        lockOptions.grabKeyboard = false;
        KeyboardLockService keyboardLock(lockOptions);
        SleepControlService sleep;
        // Both callbacks are empty, so a charge event plays nothing.
        BatteryAudioCoordinator audio([](const QString&, ChargeEvent, double) {}, [] {});
        PowerMonitor power(preferences, std::make_unique<ScriptedPowerSource>(), audio);
        MacControlsView view(service, keyboardLock, power, sleep);
        view.resize(1000, 860);
        PaintCounter paints;
        qApp->installEventFilter(&paints);

        int listings = 0;
        // Connected before the page is shown, because the first step waits for the listing that
        // showing it sets off.
        QObject::connect(&service, &MacControlService::ejectableDisksChanged, [&] { ++listings; });
        bool refreshed = false;
        const std::vector<Step> steps{
            {u"page shown, disks listed"_s, [&] { view.show(); }, [&] { return listings >= 1; }},
            {u"desktop controls refreshed"_s,
             [&] { QCoro::connect(service.refresh(), &service, [&] { refreshed = true; }); },
             [&] { return refreshed; }},
            {u"disks listed again"_s,
             [&] {
                 // `listings` counts from the start of the run, so this step waits for the third
                 // signal overall and not for the first after the click. If the button is not
                 // found, nothing is clicked and the run can end at the deadline with this step
                 // named as unfinished.
                 if (QAbstractButton* refresh = buttonIn(view, u"Refresh disks"_s))
                     refresh->click();
             },
             [&] { return listings >= 3; }},
            {u"Eject All finished"_s,
             [&] {
                 // The eject message doubles as the end marker: the step is done once it has any
                 // text, whether that reports success or failure.
                 if (QAbstractButton* ejectAll = buttonIn(view, u"Eject All"_s))
                     ejectAll->click();
             },
             [&] { return !service.ejectMessage().isEmpty(); }},
        };

        // One turn per tick; a blocking call anywhere on this thread shows as a long gap between two ticks.
        QEventLoop loop;
        QElapsedTimer clock;
        QTimer ticker;
        // Qt's default coarse timers may be off by about 5 percent. The precise type keeps such
        // drift out of the measured gaps.
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(16);
        qint64 lastTick = 0, longestGap = 0;
        int turns = 0;
        std::size_t step = 0;
        // Leaves room for twelve slow calls and 30 seconds besides: with a delay of 5 this is (60
        // + 30) * 1000 = 90000 ms, with 0 it is 30000 ms.
        const qint64 deadlineMs = qint64((delay * 12 + 30) * 1000);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            // Ticks at 100 ms and 116 ms give a gap of 16. If a call blocks the thread from 116 to
            // 420, the next tick comes late and the gap is about 304, which is over the default
            // limit. The first gap is counted from the start of the clock.
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
            ++turns;
            // Asks for a repaint on each turn, so the paint count at the end shows whether the
            // page could still draw while calls were pending.
            view.update();
            // The first step starts inside the loop and not before it, so the time needed to show
            // the page also falls between two ticks and is measured.
            if (turns == 1)
                steps.front().begin();
            // A loop, because the next step may already be done when it begins; several can then
            // finish in one turn. The index is raised before begin() is called, and the size check
            // keeps it from reading past the last step.
            while (step < steps.size() && steps[step].done()) {
                out() << QString::number(double(now) / 1000.0, 'f', 1) << " s: " << steps[step].name << "\n";
                out().flush();
                if (++step < steps.size())
                    steps[step].begin();
            }
            // The deadline is checked only on a tick, so a blocked thread can overrun it by the
            // length of the block.
            if (step == steps.size() || now > deadlineMs)
                loop.quit();
        });
        clock.start();
        ticker.start();
        loop.exec();
        ticker.stop();
        // Holds milliseconds despite its name; it is divided by 1000 only for printing.
        const qint64 seconds = clock.elapsed();
        longestGap = std::max(longestGap, seconds - lastTick); // a last step that blocked counts too

        out() << "udisks delay: " << delay << " s per call\n"
              << "seconds: " << QString::number(double(seconds) / 1000.0, 'f', 1) << "\n"
              << "event-loop turns: " << turns << "\n"
              << "paint events: " << paints.paints << "\n"
              << "longest gap: " << longestGap << " ms\n"
              << "eject message: " << service.ejectMessage() << "\n";
        printDisks(service);
        view.hide();
        systembus::setAddress({});
        // A step left over means that the deadline passed. This fails the run however short the
        // gaps were.
        if (step < steps.size()) {
            out() << "unfinished: " << steps[step].name << "\n";
            return 1;
        }
        // A gap equal to the limit still passes: with the default, 250 ms gives 0 and 251 ms gives
        // 1.
        return longestGap > maxGapMs ? 1 : 0;
    });
