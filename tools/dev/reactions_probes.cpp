// Probes of the knock and battery reactions: battery simulation, custom-sound checks and import,
// screenshot chords, knock playback, and the event loop's responsiveness under a burst of UPower signals.
#include "dev/DevRegistry.h"

#include "platform/Choosers.h"
#include "platform/Log.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/linux/PowerSupply.h"
#include "platform/linux/X11KeyPoster.h"
#include "reactions/AudioDecoder.h"
#include "reactions/BatteryAudioCoordinator.h"
#include "reactions/CustomSounds.h"
#include "reactions/PowerMonitor.h"
#include "reactions/ScreenshotShortcutService.h"
#include "reactions/SoundManager.h"
#include "standins/ScriptedPowerSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;
using tolvane::dev::DevArgs;

namespace {
// Prints one line and flushes it at once, so that a reader on a pipe sees each event as it happens
// and not when the buffer fills.
void out(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Plays a script of battery states through a real PowerMonitor, with time taken from the script
// and not from the clock. The exit code is 2 for a missing argument, 1 for an unreadable script
// and otherwise 0, whatever the monitor decided.
int batterySim(const DevArgs& args)
{
    using namespace tolvane;
    if (args.positional().isEmpty()) {
        out(u"usage: probe battery-sim SCRIPT [--milestone V]   (lines: t=SECONDS pct=N|none ac=0|1)"_s);
        return 2;
    }
    QFile file(args.positional().first());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        out(u"cannot read "_s + file.fileName());
        return 1;
    }
    // The preferences live in a temporary folder, so the run neither reads nor changes the user's
    // own. The folder is declared first and therefore removed last.
    QTemporaryDir folder;
    Preferences preferences(folder.filePath(u"preferences.json"_s));
    preferences.setBool(prefkeys::chargeReactionsEnabled, true);
    if (auto milestone = args.number(u"milestone"_s))
        preferences.setInt(chargeKey(ChargeEvent::batteryPercentage, u"value"_s), qint64(*milestone));

    // The monitor takes ownership of the source further down. This plain pointer stays behind to
    // feed it new states and is valid only while the monitor lives.
    auto* source = new ScriptedPowerSource;
    // The script's clock in milliseconds. The monitor reads it through a reference, so it must be
    // declared before the monitor and outlive it.
    qint64 nowMs = 0;
    // The callbacks do nothing and the scheduler drops what it is handed, so the run shows
    // decisions without playing sounds or waiting for delays.
    BatteryAudioCoordinator audio([](const QString&, ChargeEvent, double) {}, [] {});
    audio.setScheduler([](qint64, std::function<void()>) {});
    // Numbers are read and printed in the C locale, so "1.5" means the same under a locale that
    // writes a decimal comma.
    const QLocale c = QLocale::c();
    const QRegularExpression field(u"(\\w+)=(\\S+)"_s);
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // Reads the key=value fields of one line into the given state. It changes only what the line
    // names, so after "t=0 pct=50 ac=1" the line "t=60 pct=19" still has the adapter connected.
    // The result is true if the line had at least one field, even one with an unknown key.
    auto parse = [&](const QString& line, PowerSnapshot* snapshot, double* seconds) {
        bool any = false;
        for (auto it = field.globalMatch(line); it.hasNext();) {
            const auto match = it.next();
            const QString key = match.captured(1), value = match.captured(2);
            any = true;
            if (key == u"t"_s)
                *seconds = c.toDouble(value);
            else if (key == u"pct"_s) {
                // "none" stands for a machine without a battery: it clears the percentage, and the
                // battery flag follows from that, so the two can't disagree.
                snapshot->batteryPercent = value == u"none"_s ? std::nullopt : std::optional<int>(value.toInt());
                snapshot->hasInternalBattery = snapshot->batteryPercent.has_value();
            } else if (key == u"ac"_s)
                snapshot->isPowerAdapterConnected = value == u"1"_s || value == u"true"_s || value == u"on"_s;
        }
        return any;
    };

    PowerSnapshot snapshot;
    double seconds = 0;
    qsizetype index = 0;
    // The first line is the state at start: it only arms the triggers.
    for (; index < lines.size(); ++index) {
        // Text from a # onwards is dropped before parsing, so comments and blank lines can't be
        // taken for the start state.
        const QString line = lines.at(index).section(u'#', 0, 0).trimmed();
        if (!line.isEmpty() && parse(line, &snapshot, &seconds)) {
            // The break skips the loop's own increment, so the index is moved here; otherwise the
            // start line would be played a second time below.
            ++index;
            break;
        }
    }
    // State and clock are both set before the monitor is built, because the armed flags are
    // printed straight after its construction with no refresh in between.
    source->setSnapshot(snapshot);
    nowMs = qint64(seconds * 1000);
    PowerMonitor monitor(preferences, std::unique_ptr<PowerSource>(source), audio, [&] { return nowMs; });
    double current = seconds;
    // Connected after construction, so only decisions on later lines are printed. The handler
    // reads the current time by reference and so shows the time of the line being played.
    QObject::connect(&monitor, &PowerMonitor::eventDecided, [&](ChargeEvent event, bool fired, const QString& reason) {
        out(u"t=%1 %2 %3"_s.arg(c.toString(current), rawValue(event), fired ? u"fired"_s : u"refused: "_s + reason));
    });
    out(u"t=%1 start pct=%2 ac=%3 lowBatteryArmed=%4 milestoneArmed=%5 (milestone %6)"_s.arg(c.toString(seconds))
            .arg(snapshot.batteryPercent ? QString::number(*snapshot.batteryPercent) : u"none"_s)
            .arg(snapshot.isPowerAdapterConnected ? 1 : 0)
            .arg(monitor.lowBatteryArmed() ? u"yes"_s : u"no"_s, monitor.batteryPercentageArmed() ? u"yes"_s : u"no"_s)
            .arg(monitor.batteryPercentageValue()));
    for (; index < lines.size(); ++index) {
        const QString line = lines.at(index).section(u'#', 0, 0).trimmed();
        if (line.isEmpty() || !parse(line, &snapshot, &current))
            continue;
        // The clock moves first, then the state, then the refresh, so that the monitor judges the
        // new state at this line's time; t=1.5 becomes 1500 ms. A line without t keeps the time of
        // the one before.
        nowMs = qint64(current * 1000);
        source->setSnapshot(snapshot);
        monitor.refresh(false);
    }
    return 0;
}

int validateSound(const DevArgs& args)
{
    if (args.positional().isEmpty()) {
        out(u"usage: probe validate-sound FILE"_s);
        return 2;
    }
    const QString path = args.positional().first();
    if (auto valid = tolvane::validateCustomSound(path); !valid) {
        out(tolvane::errorDescription(valid.error()));
        return 1;
    }
    // The verdict is already given; the file is decoded only to print its length, which reads
    // 0.000 if that decoding fails.
    const auto decoded = tolvane::decodeAudioFile(path);
    out(u"Accepted: %1 s"_s.arg(QString::number(decoded ? decoded->durationSeconds() : 0, 'f', 3)));
    return 0;
}

int importSound(const DevArgs& args)
{
    using namespace tolvane;
    if (args.positional().isEmpty()) {
        out(u"usage: probe import-sound FILE [--purpose slap|chargerConnected|lowBattery|chargerUnplugged|batteryPercentage]"_s);
        return 2;
    }
    const QString purpose = args.value(u"purpose"_s, u"slap"_s);
    // Starts out as the knock sound's place, which is also the default purpose. Any other purpose
    // must be the raw name of a charge event, and an unknown one ends the probe before a file is
    // imported.
    CustomSoundDestination destination = slapSoundDestination();
    if (purpose != u"slap"_s) {
        const auto event = chargeEventFromRaw(purpose);
        if (!event) {
            out(u"unknown purpose "_s + purpose);
            return 2;
        }
        destination = chargeSoundDestination(*event);
    }
    const auto result = importCustomSound(args.positional().first(), destination.subfolder, destination.baseName);
    if (!result) {
        out(errorDescription(result.error()));
        return 1;
    }
    // Prints the stored path alone on its line, so that a script can use the output as it is.
    out(*result);
    return 0;
}

int postChord(const DevArgs& args)
{
    using namespace tolvane;
    // value(0) gives an empty string when there is no argument, so a missing ACTION goes through
    // the same lookup as a misspelt one.
    const auto action = screenshotActionFromRaw(args.positional().value(0));
    if (!action) {
        out(u"usage: probe post-chord ACTION [--desktop classic|gnome|kde|xfce] [--display :N]"_s);
        return 2;
    }
    ScreenshotShortcutService service(makeX11KeyPoster(args.value(u"display"_s)));
    if (args.has(u"desktop"_s))
        service.setDesktop(screenshotDesktopFrom(args.value(u"desktop"_s)));
    // The chord depends on the desktop, so it is worked out after --desktop has replaced the
    // service's choice. It only serves the message below; the posting is done by trigger().
    const KeyChord chord = screenshotChord(*action, service.desktop());
    if (!service.trigger(*action)) {
        out(u"Not posted: "_s + service.unavailableReason());
        return 1;
    }
    out(u"Posted %1 for %2 (%3 desktop)"_s.arg(chord.text(), rawValue(*action), desktopName(service.desktop())));
    return 0;
}

int playKnock(const DevArgs& args)
{
    using namespace tolvane;
    QTemporaryDir folder;
    Preferences preferences(folder.filePath(u"preferences.json"_s));
    SoundManager manager(preferences);
    manager.playSlapSound(args.value(u"custom"_s));
    // Has to be read before the wait, because the wait ends when both lists are empty and would
    // leave nothing to tell a played sound from none.
    const bool started = !manager.audioPlayers().isEmpty() || !manager.speechSynthesizers().isEmpty();
    // Keeps the manager alive while the sound plays, for 15 seconds at most. The exit code says
    // whether playback started, not whether it finished in that time.
    tolvane::dev::waitUntil([&] { return manager.audioPlayers().isEmpty() && manager.speechSynthesizers().isEmpty(); },
                            15000);
    out(started ? u"Played"_s : u"Nothing played"_s);
    return started ? 0 : 1;
}
// A private system bus and python3-dbusmock's upower template on it; both stopped by PID.
class UPowerStandIn {
public:
    // Takes things down in the reverse order of start(): the control connection, the mock, then
    // the bus both depend on. A process that was never started is passed over by stop(), so this
    // also fits a start() that gave up halfway.
    ~UPowerStandIn()
    {
        QDBusConnection::disconnectFromBus(connectionName);
        stop(m_mock);
        stop(m_bus);
    }

    // Empty on success, else what failed.
    QString start()
    {
        if (!m_folder.isValid())
            return u"no temporary folder"_s;
        const QString config = m_folder.filePath(u"bus.conf"_s);
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return u"cannot write "_s + config;
        file.write(
            QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n"
                "  <type>system</type>\n  <listen>unix:dir=%1</listen>\n  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
                "    <allow send_destination=\"*\"/>\n    <allow receive_sender=\"*\"/>\n  </policy>\n</busconfig>\n")
                .arg(m_folder.path())
                .toUtf8());
        // Closing writes out the buffered text; the daemon started next reads this file and must
        // find it complete.
        file.close();
        // With --nofork the daemon stays the direct child of m_bus, so the PID known to QProcess
        // is the one to stop. --print-address=1 sends its address to standard output, where it is
        // read below.
        m_bus.start(u"dbus-daemon"_s, {u"--config-file="_s + config, u"--nofork"_s, u"--print-address=1"_s});
        if (!m_bus.waitForStarted(10000) || !tolvane::dev::waitUntil([&] { return m_bus.canReadLine(); }, 10000))
            return u"dbus-daemon did not start"_s;
        // Only read once a whole line is there; trimming removes the newline, which isn't part of
        // the address.
        address = QString::fromUtf8(m_bus.readLine()).trimmed();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the mock at the private bus; without it the mock would look for the machine's own
        // system bus.
        env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, address);
        m_mock.setProcessEnvironment(env);
        m_mock.start(u"/usr/bin/python3"_s, {u"-m"_s, u"dbusmock"_s, u"--template"_s, u"upower"_s});
        if (!m_mock.waitForStarted(10000))
            return u"python3-dbusmock did not start"_s;
        QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
        QDBusMessage hasOwner = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                               u"org.freedesktop.DBus"_s, u"NameHasOwner"_s);
        hasOwner.setArguments({u"org.freedesktop.UPower"_s});
        const bool owned = tolvane::dev::waitUntil(
            [&] {
                const QDBusMessage reply = bus.call(hasOwner, QDBus::Block, 2000);
                return !reply.arguments().isEmpty() && reply.arguments().constFirst().toBool();
            },
            10000);
        return owned ? QString() : u"the UPower stand-in did not take its name (is python3-dbusmock installed?)"_s;
    }

    static QString devicePath(const QString& device) { return u"/org/freedesktop/UPower/devices/"_s + device; }

    // Only builds the message for the mock's control interface; call() sends it and waits.
    static QDBusMessage mockCall(const QString& path, const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(u"org.freedesktop.UPower"_s, path,
                                                              u"org.freedesktop.DBus.Mock"_s, method);
        message.setArguments(arguments);
        return message;
    }
    static QVariantList deviceUpdate(const QVariantMap& properties)
    {
        QVariantMap wrapped;
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            wrapped.insert(it.key(), QVariant::fromValue(QDBusVariant(it.value())));
        return {u"org.freedesktop.UPower.Device"_s, wrapped};
    }
    // A blocking call of the stand-in's control interface: only while setting up.
    bool call(const QString& path, const QString& method, const QVariantList& arguments)
    {
        // True only for a proper reply; an error or 5 seconds of silence gives false. That lets
        // the setup steps be chained with &&.
        return QDBusConnection(connectionName).call(mockCall(path, method, arguments), QDBus::Block, 5000).type()
            == QDBusMessage::ReplyMessage;
    }
    QString address;
    // Qt keeps connections in a table by name. Connecting, calling, sending the burst and
    // disconnecting must all use this same name to reach the same connection.
    const QString connectionName = u"tolvane-dev-upower-control"_s;

private:
    static void stop(QProcess& process)
    {
        const qint64 pid = process.processId();
        // The check on the PID matters: kill() with 0 would signal this program's own process
        // group.
        if (pid <= 0 || process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(pid), SIGTERM);
        // Allows 3 seconds for an orderly end before forcing it, then waits again so that the
        // child is reaped before its QProcess is destroyed.
        if (!process.waitForFinished(3000)) {
            ::kill(pid_t(pid), SIGKILL);
            process.waitForFinished(3000);
        }
    }

    // Holds the bus configuration and its socket. Declared before the processes, it is deleted
    // after them.
    QTemporaryDir m_folder;
    QProcess m_bus;
    QProcess m_mock;
};

int responsiveness(const DevArgs& args)
{
    using namespace tolvane;
    const int signalCount = int(args.number(u"signals"_s).value_or(100));
    if (args.positional().value(0) != u"upower"_s || signalCount < 1) {
        out(u"usage: probe responsiveness upower [--signals N]"_s);
        return 2;
    }
    // Declared before the monitor and therefore destroyed after it, so the bus is still there
    // while the source shuts down.
    UPowerStandIn standIn;
    if (const QString failure = standIn.start(); !failure.isEmpty()) {
        out(u"Cannot start the UPower stand-in: "_s + failure);
        return 2;
    }
    const QString root = u"/org/freedesktop/UPower"_s;
    const QString display = UPowerStandIn::devicePath(u"DisplayDevice"_s);
    const QString other = UPowerStandIn::devicePath(u"mouse_0"_s);
    // An adapter, the display device as a battery at 80 %, a mouse whose battery is not the system's, and
    // a method that sends the burst from inside the stand-in: every other signal from the display device
    // (its percentage falling to 20 %), the rest from the mouse.
    const QString burstCode = uR"(n = args[0]
shown = (n + 1) // 2
for i in range(n):
    if i % 2 == 0:
        objects['%1'].UpdateProperties('org.freedesktop.UPower.Device', {'Percentage': dbus.Double(80.0 - 60.0 * (i // 2 + 1) / shown)})
    else:
        objects['%2'].UpdateProperties('org.freedesktop.UPower.Device', {'Percentage': dbus.Double(i % 100)})
)"_s.arg(display, other);
    // The order is fixed: the mouse must exist before its properties are changed, and both devices
    // are named in the burst code. The first step that fails stops the chain.
    const bool ready = standIn.call(root, u"AddAC"_s, {u"ac"_s, u"Stand-in AC"_s})
        && standIn.call(root, u"SetupDisplayDevice"_s,
                        {2u, 2u, 80.0, 80.0, 100.0, 10.0, qlonglong(3600), qlonglong(0), true, u"battery"_s, 1u})
        && standIn.call(root, u"AddChargingBattery"_s, {u"mouse_0"_s, u"Stand-in mouse"_s, 50.0, qlonglong(600)})
        && standIn.call(other, u"UpdateProperties"_s,
                        UPowerStandIn::deviceUpdate({{u"Type"_s, 5u}, {u"PowerSupply"_s, false}}))
        && standIn.call(root, u"AddMethod"_s, {u"com.tolvane.Probe"_s, u"Burst"_s, u"i"_s, QString(), burstCode});
    if (!ready) {
        out(u"Cannot set up the UPower stand-in"_s);
        return 2;
    }

    QTemporaryDir folder;
    Preferences preferences(folder.filePath(u"preferences.json"_s));
    BatteryAudioCoordinator audio([](const QString&, ChargeEvent, double) {}, [] {});
    audio.setScheduler([](qint64, std::function<void()>) {});
    auto upower = std::make_unique<UPowerSource>(standIn.address);
    // Kept to read the number of readings after ownership has moved to the monitor; valid as long
    // as the monitor lives.
    UPowerSource* source = upower.get();
    PowerMonitor monitor(preferences, std::move(upower), audio);
    // Waits for the starting 80 % so that the first reading isn't counted as part of the burst and
    // the later 20 % is a real change.
    if (!dev::waitUntil([&] { return monitor.batteryPercent() == 80; }, 10000)) {
        out(u"The monitor never read the stand-in's battery"_s);
        return 1;
    }

    // Event-loop turns: a 16 ms timer, as a window repainting at 60 Hz would need.
    int turns = 0;
    qint64 longestGap = 0;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    QTimer ticker;
    // Qt's default coarse timers may be off by some 5 %; the precise type keeps that jitter out of
    // the measured gaps.
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(16);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // If one tick comes at 16 ms and the next at 316 ms, the loop was held up and the gap is
        // 300 ms, above the 250 ms allowed at the end.
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        ++turns;
    });
    const int readingsBefore = source->readingCount();
    clock.start();
    ticker.start();

    QDBusMessage burst = QDBusMessage::createMethodCall(u"org.freedesktop.UPower"_s, root, u"com.tolvane.Probe"_s,
                                                        u"Burst"_s);
    burst.setArguments({signalCount});
    // Sent without blocking, since a blocking call would halt the very loop being measured.
    const QDBusPendingCall sent = QDBusConnection(standIn.connectionName).asyncCall(burst, 60000);
    // The same rounding up as in the burst code: of 101 signals, 51 come from the display device
    // and 50 from the mouse.
    const int fromDisplay = (signalCount + 1) / 2;
    // The display device's last signal carries 80 - 60 * shown / shown = 20, whatever the number
    // of signals; with 100 signals its first carries 80 - 60 / 50 = 78.8.
    const int expectedPercent = 20;
    const bool answered = dev::waitUntil([&] { return sent.isFinished(); }, 60000) && !sent.isError();
    // Settled: the last reading is in and no other one followed for a while.
    int lastCount = -1;
    // Started on the first pass below, because lastCount begins at -1 and no count of readings
    // equals that.
    QElapsedTimer quiet;
    dev::waitUntil(
        [&] {
            if (source->readingCount() != lastCount) {
                lastCount = source->readingCount();
                quiet.start();
            }
            // The expected percentage alone isn't enough, as readings may still follow. Each new
            // one restarts the 300 ms of quiet; if that never comes, the wait gives up after 10
            // seconds and the checks below decide.
            return monitor.batteryPercent() == expectedPercent && quiet.elapsed() >= 300;
        },
        10000);
    ticker.stop();
    // Counts the time since the last tick too, so a stall at the very end, with no tick after it,
    // isn't missed.
    longestGap = std::max(longestGap, clock.elapsed() - lastTick);

    const int snapshots = source->readingCount() - readingsBefore;
    const PowerSnapshot finalState{monitor.batteryPercent(), monitor.isPowerAdapterConnected(),
                                   monitor.hasInternalBattery()};
    out(u"signals: %1 PropertiesChanged (%2 from the display device, %3 from another device)%4"_s.arg(signalCount)
            .arg(fromDisplay)
            .arg(signalCount - fromDisplay)
            .arg(answered ? QString() : u"; the stand-in failed: "_s + sent.error().message()));
    out(u"event-loop turns: %1 in %2 ms (16 ms timer); longest gap: %3 ms"_s.arg(turns)
            .arg(clock.elapsed())
            .arg(longestGap));
    // For information only: neither this count nor the number of turns affects the exit code.
    out(u"snapshots taken: %1"_s.arg(snapshots));
    out(u"final state: %1 (expected %2%, on adapter)"_s.arg(describe(finalState)).arg(expectedPercent));
    // The adapter and battery flags must hold as well as the percentage, so a mouse reading
    // mistaken for the system's battery would show up here.
    const bool rightState = finalState == PowerSnapshot{expectedPercent, true, true};
    if (longestGap > 250)
        out(u"FAIL: the event loop stalled for %1 ms (more than 250 ms)"_s.arg(longestGap));
    if (!rightState)
        out(u"FAIL: the final state is wrong"_s);
    // The condition spans the whole "or" chain: a long gap, a wrong state or a failed burst each
    // gives 1.
    return longestGap > 250 || !rightState || !answered ? 1 : 0;
}
} // namespace

TOLVANE_DEV_PROBE("battery-sim",
                  "battery-sim SCRIPT [--milestone V]: charge events of a scripted battery (t=… pct=… ac=…)",
                  batterySim);
TOLVANE_DEV_PROBE("validate-sound", "validate-sound FILE: the custom-sound checks", validateSound);
TOLVANE_DEV_PROBE("import-sound",
                  "import-sound FILE [--purpose slap|EVENT]: imports a custom sound, prints the stored path",
                  importSound);
TOLVANE_DEV_PROBE("post-chord", "post-chord ACTION [--desktop D] [--display :N]: posts a screenshot shortcut",
                  postChord);
TOLVANE_DEV_PROBE("play-knock", "play-knock [--custom FILE]: plays one knock sound and waits for it", playKnock);
TOLVANE_DEV_PROBE("responsiveness",
                  "responsiveness upower [--signals N]: event-loop turns while a UPower stand-in sends N signals",
                  responsiveness);
