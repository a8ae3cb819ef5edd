/*
 * Turns successive power readings into charge events and hands their sounds to the audio
 * coordinator. Each refresh compares the new reading with the previous one: adapter changes are
 * handled first, then the low-battery level, then the user's milestone. Armed flags make the two
 * level events fire once per descent, while time stamps space out the adapter events. Settings
 * live in memory in one entry per event; setters limit a value where it has a range, store it in
 * the preferences and emit settingsChanged. The first reading sets the armed flags without firing,
 * so starting the program with a low battery stays silent.
 */
#include "reactions/PowerMonitor.h"

#include "platform/Log.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/linux/PowerSupply.h"
#include "reactions/BatteryAudioCoordinator.h"
#include "reactions/CustomSounds.h"

#include <QDateTime>
#include <QFileInfo>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
// The settings of each charge event, as in chargeKey(event, setting::volume).
namespace setting = prefkeys::charge;

QString milestoneKey() { return chargeKey(ChargeEvent::batteryPercentage, setting::milestoneValue); }

double limitedVolume(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.1; }
} // namespace

PowerMonitor::PowerMonitor(Preferences& preferences, std::unique_ptr<PowerSource> source,
                           BatteryAudioCoordinator& audio, Clock clock, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_source(std::move(source)), m_audio(audio),
      m_clock(std::move(clock))
{
    // The fallback is wall-clock time; the cool-downs depend only on differences between its
    // values.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // Settings come first: the clean-up works on the paths read here, and the first refresh
    // compares the battery with the milestone read here.
    readSettings();
    cleanUpCustomSounds();
    if (m_source) {
        // Refresh in a later turn of the event loop, never inside the notification itself. A source that
        // cannot watch still gives its first reading.
        connect(
            m_source.get(), &PowerSource::changed, this,
            [this] {
                if (m_monitoring || !m_previousSnapshot)
                    refresh(false);
            },
            Qt::QueuedConnection);
        // Started after connecting, so a change announced during start() is not lost. The slot is
        // queued and therefore sees the final m_monitoring.
        m_monitoring = m_source->start();
        if (!m_monitoring)
            log::info(u"[Tolvane] PowerMonitor: cannot watch %1 — charge events are off for this run"_s.arg(
                m_source->name()));
    }
    // If the source has no reading yet this returns early, and the first later reading does the
    // arming instead, because m_previousSnapshot is still empty.
    refresh(true);
}

PowerMonitor::~PowerMonitor()
{
    // Cut before the members are destroyed, so the source cannot call into a half-destroyed
    // monitor.
    if (m_source)
        m_source->disconnect(this);
}

// cleanUpCustomSounds compares stored titles with these: one that matches while no custom path is
// set counts as no custom title.
QString PowerMonitor::legacyTitle(ChargeEvent event)
{
    switch (event) {
    case ChargeEvent::chargerConnected:
        return u"Ahhh food"_s;
    case ChargeEvent::lowBattery:
        return u"Feed me"_s;
    case ChargeEvent::chargerUnplugged:
        return u"Wait where are you going"_s;
    case ChargeEvent::batteryPercentage:
        return u"67"_s;
    }
    return {};
}

// The enumerator's numeric value is the array index; at() throws for 4 or more, so a fifth event
// needs a larger m_settings.
const ChargeEventSettings& PowerMonitor::settings(ChargeEvent event) const { return m_settings.at(std::size_t(event)); }
ChargeEventSettings& PowerMonitor::mutableSettings(ChargeEvent event) { return m_settings.at(std::size_t(event)); }

// ---- settings ----

void PowerMonitor::readSettings()
{
    const Preferences& p = m_preferences;
    m_chargeReactionsEnabled = p.boolValue(prefkeys::chargeReactionsEnabled).value_or(false);
    for (ChargeEvent event : allChargeEvents()) {
        ChargeEventSettings& s = mutableSettings(event);
        // Events are on by default while the main switch is off by default; an event needs both to
        // fire.
        s.enabled = p.boolValue(chargeKey(event, setting::enabled)).value_or(true);
        if (event == ChargeEvent::batteryPercentage) {
            // Read as stored; kept inside the int range so the milestone arithmetic cannot overflow.
            const qint64 stored = p.intValue(milestoneKey()).value_or(67);
            m_batteryPercentageValue = int(std::clamp<qint64>(stored, -1'000'000, 1'000'000));
        }
        s.customPath = p.stringValue(chargeKey(event, setting::customSoundPath)).value_or(QString());
        s.customTitle = p.stringValue(chargeKey(event, setting::customTitle)).value_or(QString());
        // Limited while still 64 bits wide, since narrowing first could wrap: a stored 4294967297
        // gives 10 here, not 1.
        s.repeatCount = int(std::clamp<qint64>(p.intValue(chargeKey(event, setting::repeatCount)).value_or(1), 1, 10));
        const QString preset = p.stringValue(chargeKey(event, setting::repeatIntervalPreset)).value_or(QString());
        // A missing or unknown preset name falls back to thirty seconds.
        s.repeatIntervalPreset = repeatIntervalPresetFromRaw(preset).value_or(RepeatIntervalPreset::thirtySeconds);
        s.customRepeatMinutes = p.intValue(chargeKey(event, setting::customRepeatMinutes)).value_or(0);
        s.customRepeatSeconds = p.intValue(chargeKey(event, setting::customRepeatSeconds)).value_or(30);
        s.volume = limitedVolume(p.doubleValue(chargeKey(event, setting::volume)).value_or(0.1));
    }
}

void PowerMonitor::cleanUpCustomSounds()
{
    // Changes go to memory and preferences together, so they hold for the next run. No
    // settingsChanged is emitted: this runs inside the constructor, before anyone can connect to
    // the signal.
    for (ChargeEvent event : allChargeEvents()) {
        ChargeEventSettings& s = mutableSettings(event);
        if (!s.customPath.isEmpty()) {
            if (QFileInfo::exists(s.customPath))
                continue;
            // The title describes the missing file, so both go together.
            s.customPath.clear();
            s.customTitle.clear();
            m_preferences.setString(chargeKey(event, setting::customSoundPath), QString());
            m_preferences.setString(chargeKey(event, setting::customTitle), QString());
        } else if (s.customTitle == legacyTitle(event)) {
            // Other titles without a path are kept.
            s.customTitle.clear();
            m_preferences.setString(chargeKey(event, setting::customTitle), QString());
        }
    }
}

void PowerMonitor::setChargeReactionsEnabled(bool enabled)
{
    m_chargeReactionsEnabled = enabled;
    m_preferences.setBool(prefkeys::chargeReactionsEnabled, enabled);
    // Series already playing are stopped too, since the switch is otherwise read only when an
    // event is about to fire. Switching on again replays nothing.
    if (!enabled) {
        for (ChargeEvent event : allChargeEvents())
            m_audio.stop(event);
    }
    emit settingsChanged();
}

void PowerMonitor::setBatteryPercentageValue(int value)
{
    // The limits leave room for a crossing from above: 0 becomes 1 and 120 becomes 99.
    m_batteryPercentageValue = std::clamp(value, 1, 99);
    m_preferences.setInt(milestoneKey(), m_batteryPercentageValue);
    // A new milestone may fire even if the old one already did. With 50 set at 80 %, the drop to
    // 50 fires; with 50 set at 40 %, nothing fires until the level has risen above 50 and comes
    // down again.
    m_batteryPercentageArmed = true;
    emit settingsChanged();
}

void PowerMonitor::setEnabled(bool enabled, ChargeEvent event)
{
    mutableSettings(event).enabled = enabled;
    m_preferences.setBool(chargeKey(event, setting::enabled), enabled);
    if (!enabled)
        m_audio.stop(event);
    emit settingsChanged();
}

void PowerMonitor::setRepeatCount(int count, ChargeEvent event)
{
    mutableSettings(event).repeatCount = std::clamp(count, 1, 10);
    // The limited value is stored, not the argument: a count of 25 is saved as 10, and 0 as 1.
    m_preferences.setInt(chargeKey(event, setting::repeatCount), settings(event).repeatCount);
    emit settingsChanged();
}

void PowerMonitor::setRepeatIntervalPreset(RepeatIntervalPreset preset, ChargeEvent event)
{
    mutableSettings(event).repeatIntervalPreset = preset;
    m_preferences.setString(chargeKey(event, setting::repeatIntervalPreset), rawValue(preset));
    emit settingsChanged();
}

// Shared by the minutes and seconds setters; the member pointer selects the field to write, and
// otherPart must be the current value of the opposite field. Zero seconds is refused beside zero
// minutes but accepted beside one minute.
bool PowerMonitor::setCustomRepeatPart(qint64 value, qint64 otherPart, qint64 ChargeEventSettings::*field,
                                       const QString& key, ChargeEvent event)
{
    // The custom interval may never become zero.
    if (value < 1 && otherPart < 1)
        return false;
    // Values beyond the range are pulled in, not refused: 75 becomes 59, and -5 beside a non-zero
    // other part becomes 0.
    mutableSettings(event).*field = std::clamp<qint64>(value, 0, 59);
    m_preferences.setInt(chargeKey(event, key), settings(event).*field);
    emit settingsChanged();
    return true;
}

bool PowerMonitor::setCustomRepeatMinutes(qint64 minutes, ChargeEvent event)
{
    return setCustomRepeatPart(minutes, settings(event).customRepeatSeconds, &ChargeEventSettings::customRepeatMinutes,
                               setting::customRepeatMinutes, event);
}

bool PowerMonitor::setCustomRepeatSeconds(qint64 seconds, ChargeEvent event)
{
    return setCustomRepeatPart(seconds, settings(event).customRepeatMinutes, &ChargeEventSettings::customRepeatSeconds,
                               setting::customRepeatSeconds, event);
}

void PowerMonitor::setVolume(double volume, ChargeEvent event)
{
    mutableSettings(event).volume = limitedVolume(volume);
    m_preferences.setDouble(chargeKey(event, setting::volume), settings(event).volume);
    emit settingsChanged();
}

void PowerMonitor::setCustomSoundPath(const QString& path, ChargeEvent event)
{
    // Just the path is recorded; the file is neither checked nor deleted here. A path whose file
    // has gone is dropped by the clean-up at the next construction.
    mutableSettings(event).customPath = path;
    m_preferences.setString(chargeKey(event, setting::customSoundPath), path);
    emit settingsChanged();
}

void PowerMonitor::setCustomTitle(const QString& title, ChargeEvent event)
{
    mutableSettings(event).customTitle = title;
    m_preferences.setString(chargeKey(event, setting::customTitle), title);
    emit settingsChanged();
}

// ---- events ----

void PowerMonitor::refresh(bool initial)
{
    // Without a source a default snapshot stands in, so the state is still published. An empty
    // optional means something else: a source that has no reading yet.
    const std::optional<PowerSnapshot> reading = m_source ? m_source->snapshot() : PowerSnapshot{};
    if (!reading)
        return; // the source's first reading is still on its way; it arms the triggers when it comes
    const PowerSnapshot current = *reading;
    // Published before the rules run, so listeners already see the new state when an event is
    // announced.
    m_snapshot = current;
    emit stateChanged();
    if (initial || !m_previousSnapshot) {
        // An unknown percentage counts as full, which arms the low-battery trigger.
        const qint64 percent = current.batteryPercent.value_or(100);
        m_lowBatteryArmed = percent > lowBatteryLevel;
        // Armed only when the level is above the milestone. Starting at 15 % with a milestone of
        // 67 leaves both triggers disarmed.
        m_batteryPercentageArmed = qint64(m_batteryPercentageValue) < percent;
    } else {
        // Runs before the level checks because it stops low-battery and milestone series. In the
        // opposite order it would silence a sound that the same reading had just started.
        if (current.isPowerAdapterConnected != m_previousSnapshot->isPowerAdapterConnected) {
            handleAdapterChange(current);
            m_batteryPercentageArmed = true;
            m_audio.stop(ChargeEvent::batteryPercentage);
        }
        checkLowBattery(current);
        checkBatteryMilestone(*m_previousSnapshot, current);
    }
    // Saved last, since the checks above need the old reading.
    m_previousSnapshot = current;
}

// Used for adapter events; the level checks return without announcing a refusal.
void PowerMonitor::refuse(ChargeEvent event, const QString& reason)
{
    log::info(u"[Tolvane] PowerMonitor: %1 not played — %2"_s.arg(rawValue(event), reason));
    emit eventDecided(event, false, reason);
}

void PowerMonitor::handleAdapterChange(const PowerSnapshot& snapshot)
{
    // Firing is refused while the switches are off or within the cool-down; only a firing records
    // its time.
    auto fireAdapterEvent = [this](ChargeEvent event, std::optional<qint64>& lastTrigger) {
        // Each adapter event has its own time stamp, so unplugging shortly after plugging in can
        // still fire.
        const qint64 now = m_clock();
        if (!m_chargeReactionsEnabled || !isEnabled(event)) {
            refuse(event, u"switched off"_s);
        } else if (lastTrigger && now - *lastTrigger < chargerCooldownMs) {
            const qint64 remaining = chargerCooldownMs - (now - *lastTrigger);
            // Rounded up to whole seconds: 30,500 ms after a firing, 89,500 ms remain and are
            // shown as 90 s. The last millisecond shows as 1, not 0.
            refuse(event, u"cool-down (%1 s left)"_s.arg((remaining + 999) / 1000));
        } else {
            lastTrigger = now;
            playEvent(event);
        }
    };
    if (snapshot.isPowerAdapterConnected) {
        // Sounds about the state that has just ended are stopped even if the new event is refused.
        m_audio.stop(ChargeEvent::chargerUnplugged);
        m_audio.stop(ChargeEvent::lowBattery);
        fireAdapterEvent(ChargeEvent::chargerConnected, m_lastChargerConnectedTrigger);
        return;
    }
    m_audio.stop(ChargeEvent::chargerConnected);
    m_audio.stop(ChargeEvent::lowBattery);
    // Checked before the switches, so a full battery is the reported reason even when the event is
    // off. The cool-down time stays untouched.
    if (!snapshot.batteryPercent || *snapshot.batteryPercent >= 100)
        refuse(ChargeEvent::chargerUnplugged, snapshot.batteryPercent ? u"battery full"_s : u"no battery percentage"_s);
    else
        fireAdapterEvent(ChargeEvent::chargerUnplugged, m_lastChargerUnpluggedTrigger);
}

void PowerMonitor::checkLowBattery(const PowerSnapshot& snapshot)
{
    if (!snapshot.batteryPercent)
        return;
    const int percent = *snapshot.batteryPercent;
    // The gap between 20 and 31 prevents repeats when the level wavers. Falling from 21 to 20
    // fires; going up to 25 and back to 20 is silent; reaching 31 arms it again. This part runs
    // with the switches off too, so arming keeps up with the battery.
    if (percent >= lowBatteryRearmLevel) {
        if (!m_lowBatteryArmed)
            m_audio.stop(ChargeEvent::lowBattery);
        m_lowBatteryArmed = true;
        return;
    }
    // The trigger stays armed here: if the event is switched on at 18 %, it fires on the next
    // reading.
    if (!m_chargeReactionsEnabled || !isEnabled(ChargeEvent::lowBattery) || percent > lowBatteryLevel)
        return;
    if (m_lowBatteryArmed) {
        m_lowBatteryArmed = false;
        playEvent(ChargeEvent::lowBattery);
    }
}

void PowerMonitor::checkBatteryMilestone(const PowerSnapshot& previous, const PowerSnapshot& current)
{
    // A crossing needs two known levels, and the milestone applies only while running on battery.
    if (!previous.batteryPercent || !current.batteryPercent || current.isPowerAdapterConnected)
        return;
    const qint64 value = m_batteryPercentageValue;
    // Three points of distance keep a wavering level from repeating the event: a milestone of 67
    // arms again at 70.
    if (*current.batteryPercent >= value + 3) {
        if (!m_batteryPercentageArmed)
            m_audio.stop(ChargeEvent::batteryPercentage);
        m_batteryPercentageArmed = true;
    }
    if (!m_chargeReactionsEnabled || !isEnabled(ChargeEvent::batteryPercentage))
        return;
    // A real crossing is required, so 68 to 67 fires, as does a jump from 70 to 60, but 67 to 66
    // does not. Unlike the low-battery event, a crossing missed while switched off is not made up
    // later.
    if (*previous.batteryPercent > value && *current.batteryPercent <= value && m_batteryPercentageArmed) {
        m_batteryPercentageArmed = false;
        playEvent(ChargeEvent::batteryPercentage);
    }
}

void PowerMonitor::playEvent(ChargeEvent event)
{
    const ChargeEventSettings& s = settings(event);
    const qint64 interval = repeatIntervalSeconds(s.repeatIntervalPreset, s.customRepeatMinutes, s.customRepeatSeconds);
    log::info(u"[Tolvane] PowerMonitor: %1 fired (plays %2×, every %3 s)"_s.arg(rawValue(event))
                  .arg(s.repeatCount)
                  .arg(interval));
    // Announced before the audio call, so listeners hear of the event before its series is
    // requested.
    emit eventDecided(event, true, QString());
    m_audio.playSeries(event, s.customPath, s.repeatCount, interval, s.volume);
}

} // namespace tolvane
