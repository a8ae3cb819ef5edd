// Probes of the knock and battery reactions: battery simulation, custom-sound checks and import,
// screenshot chords and knock playback.
#include "dev/DevRegistry.h"

#include "platform/Choosers.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/linux/X11KeyPoster.h"
#include "reactions/BatteryAudioCoordinator.h"
#include "reactions/CustomSounds.h"
#include "reactions/PowerMonitor.h"
#include "reactions/ScreenshotShortcutService.h"
#include "reactions/SoundManager.h"
#include "reactions/AudioDecoder.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;
using tolvane::dev::DevArgs;

namespace {
void out(const QString& line) { std::printf("%s\n", line.toLocal8Bit().constData()); std::fflush(stdout); }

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
    QTemporaryDir folder;
    Preferences preferences(folder.filePath(u"preferences.json"_s));
    preferences.setBool(QString::fromLatin1(prefkeys::chargeReactionsEnabled), true);
    if (auto milestone = args.number(u"milestone"_s))
        preferences.setInt(chargeKey(ChargeEvent::batteryPercentage, u"value"_s), qint64(*milestone));

    auto* source = new ScriptedPowerSource;
    qint64 nowMs = 0;
    BatteryAudioCoordinator audio;
    audio.setSound([](const QString&, ChargeEvent, double) {}, [] {});
    audio.setScheduler([](qint64, std::function<void()>) {});
    const QLocale c = QLocale::c();
    const QRegularExpression field(u"(\\w+)=(\\S+)"_s);
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    auto parse = [&](const QString& line, PowerSnapshot* snapshot, double* seconds) {
        bool any = false;
        for (auto it = field.globalMatch(line); it.hasNext();) {
            const auto match = it.next();
            const QString key = match.captured(1), value = match.captured(2);
            any = true;
            if (key == u"t"_s)
                *seconds = c.toDouble(value);
            else if (key == u"pct"_s) {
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
        const QString line = lines.at(index).section(u'#', 0, 0).trimmed();
        if (!line.isEmpty() && parse(line, &snapshot, &seconds)) {
            ++index;
            break;
        }
    }
    source->setSnapshot(snapshot);
    nowMs = qint64(seconds * 1000);
    PowerMonitor monitor(preferences, std::unique_ptr<PowerSource>(source), audio, [&] { return nowMs; });
    double current = seconds;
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
    CustomSoundDestination destination = slapSoundDestination();
    if (purpose != u"slap"_s) {
        const auto event = chargeEventFromRaw(purpose);
        if (!event) {
            out(u"unknown purpose "_s + purpose);
            return 2;
        }
        destination = chargeSoundDestination(*event);
    }
    ScriptedFileChooser chooser;
    chooser.enqueue({args.positional().first()});
    FileChooser::setShared(&chooser);
    const auto result = importCustomSound(destination.subfolder, destination.baseName);
    FileChooser::setShared(nullptr);
    if (!result) {
        out(result.error().cancelled ? u"Cancelled"_s : errorDescription(result.error().error));
        return 1;
    }
    out(*result);
    return 0;
}

int postChord(const DevArgs& args)
{
    using namespace tolvane;
    const auto action = screenshotActionFromRaw(args.positional().value(0));
    if (!action) {
        out(u"usage: probe post-chord ACTION [--desktop classic|gnome|kde|xfce] [--display :N]"_s);
        return 2;
    }
    ScreenshotShortcutService service(makeX11KeyPoster(args.value(u"display"_s)));
    if (args.has(u"desktop"_s))
        service.setDesktop(screenshotDesktopFrom(args.value(u"desktop"_s)));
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
    const bool started = !manager.audioPlayers().isEmpty() || !manager.speechSynthesizers().isEmpty();
    tolvane::dev::waitUntil([&] { return manager.audioPlayers().isEmpty() && manager.speechSynthesizers().isEmpty(); }, 15000);
    out(started ? u"Played"_s : u"Nothing played"_s);
    return started ? 0 : 1;
}
} // namespace

TOLVANE_DEV_PROBE("battery-sim", "battery-sim SCRIPT [--milestone V]: charge events of a scripted battery (t=… pct=… ac=…)", batterySim);
TOLVANE_DEV_PROBE("validate-sound", "validate-sound FILE: the custom-sound checks", validateSound);
TOLVANE_DEV_PROBE("import-sound", "import-sound FILE [--purpose slap|EVENT]: imports a custom sound, prints the stored path", importSound);
TOLVANE_DEV_PROBE("post-chord", "post-chord ACTION [--desktop D] [--display :N]: posts a screenshot shortcut", postChord);
TOLVANE_DEV_PROBE("play-knock", "play-knock [--custom FILE]: plays one knock sound and waits for it", playKnock);
