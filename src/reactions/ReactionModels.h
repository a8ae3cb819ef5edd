#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

class Preferences;

// What a recognised knock does. Stored by raw value under "tolvane.knock.action".
enum class KnockAction { soundReaction, screenshot };

// Which desktop screenshot shortcut a knock posts. Stored under "tolvane.knock.screenshotAction".
enum class ScreenshotAction {
    selectedAreaToClipboard,
    selectedAreaToFile,
    fullScreenToClipboard,
    fullScreenToFile,
    windowToClipboard,
    windowToFile,
    screenshotToolbar,
};

// The pause between repeats of a charge sound.
enum class RepeatIntervalPreset { thirtySeconds, oneMinute, twoMinutes, custom };

// The four charge events, in declaration order (also the order of allChargeEvents()).
enum class ChargeEvent { chargerConnected, lowBattery, chargerUnplugged, batteryPercentage };

// Raw values equal the case names; parsing a string that names no case gives std::nullopt.
QString rawValue(KnockAction action);
QString rawValue(ScreenshotAction action);
QString rawValue(RepeatIntervalPreset preset);
QString rawValue(ChargeEvent event);
std::optional<KnockAction> knockActionFromRaw(const QString& raw);
std::optional<ScreenshotAction> screenshotActionFromRaw(const QString& raw);
std::optional<RepeatIntervalPreset> repeatIntervalPresetFromRaw(const QString& raw);
std::optional<ChargeEvent> chargeEventFromRaw(const QString& raw);

const QList<KnockAction>& allKnockActions();
const QList<ScreenshotAction>& allScreenshotActions();
const QList<RepeatIntervalPreset>& allRepeatIntervalPresets();
const QList<ChargeEvent>& allChargeEvents();

// "30 sec", "1 min", "2 min", "Custom".
QString title(RepeatIntervalPreset preset);
// The pause in seconds. For `custom`: minutes × 60 + seconds, 30 when that is 0 or less. Any stored
// integers are accepted: the sum is computed in 64 bits with saturation and capped at one day.
qint64 repeatIntervalSeconds(RepeatIntervalPreset preset, qint64 customMinutes, qint64 customSeconds);

// "tolvane.charge.<event>.<setting>", one of prefkeys::charge.
QString chargeKey(ChargeEvent event, const QString& setting);

// Read at the moment of the call, so a change applies to the next knock.
bool knockActionIsScreenshot(const Preferences& preferences);
ScreenshotAction storedScreenshotAction(const Preferences& preferences);

} // namespace tolvane
