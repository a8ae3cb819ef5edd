/*
 * Translates the knock and charge settings between stored text and enums. One name table per enum
 * drives writing, parsing and the case lists, so the three cannot disagree on a name. The file
 * also works out the pause between repeated sounds, builds charge keys, and reads the knock
 * settings from Preferences at each call, putting a default in place of missing or unknown text.
 */
#include "reactions/ReactionModels.h"

#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include <algorithm>
#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
// The index of the match becomes the enum value, so a table must list its names in the order the
// enum declares them. The comparison is exact: "oneMinute" sits at index 1 of presetNames and
// gives RepeatIntervalPreset::oneMinute, while "oneminute" or empty text gives nullopt.
template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(const std::array<const char*, N>& names, const QString& raw)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (raw == QLatin1StringView(names[i]))
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

template <typename Enum, std::size_t N>
QList<Enum> casesOf(const std::array<const char*, N>&)
{
    QList<Enum> list;
    for (std::size_t i = 0; i < N; ++i)
        list.append(static_cast<Enum>(i));
    return list;
}

// These strings are the stored form, so renaming one makes settings saved under the old name
// unreadable. A new enum case needs its name at the same position here.
constexpr std::array<const char*, 2> knockActionNames{"soundReaction", "screenshot"};
constexpr std::array<const char*, 7> screenshotActionNames{
    "selectedAreaToClipboard", "selectedAreaToFile", "fullScreenToClipboard", "fullScreenToFile",
    "windowToClipboard",       "windowToFile",       "screenshotToolbar"};
constexpr std::array<const char*, 4> presetNames{"thirtySeconds", "oneMinute", "twoMinutes", "custom"};
constexpr std::array<const char*, 4> chargeEventNames{"chargerConnected", "lowBattery", "chargerUnplugged",
                                                      "batteryPercentage"};
} // namespace

// at() checks the index, so a value cast from a number outside the enum throws std::out_of_range
// instead of reading past the table.
QString rawValue(KnockAction action) { return QString::fromLatin1(knockActionNames.at(std::size_t(action))); }
QString rawValue(ScreenshotAction action) { return QString::fromLatin1(screenshotActionNames.at(std::size_t(action))); }
QString rawValue(RepeatIntervalPreset preset) { return QString::fromLatin1(presetNames.at(std::size_t(preset))); }
QString rawValue(ChargeEvent event) { return QString::fromLatin1(chargeEventNames.at(std::size_t(event))); }

std::optional<KnockAction> knockActionFromRaw(const QString& raw)
{
    return fromRaw<KnockAction>(knockActionNames, raw);
}
std::optional<ScreenshotAction> screenshotActionFromRaw(const QString& raw)
{
    return fromRaw<ScreenshotAction>(screenshotActionNames, raw);
}
std::optional<RepeatIntervalPreset> repeatIntervalPresetFromRaw(const QString& raw)
{
    return fromRaw<RepeatIntervalPreset>(presetNames, raw);
}
std::optional<ChargeEvent> chargeEventFromRaw(const QString& raw)
{
    return fromRaw<ChargeEvent>(chargeEventNames, raw);
}

const QList<KnockAction>& allKnockActions()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const QList<KnockAction> list = casesOf<KnockAction>(knockActionNames);
    return list;
}
const QList<ScreenshotAction>& allScreenshotActions()
{
    static const QList<ScreenshotAction> list = casesOf<ScreenshotAction>(screenshotActionNames);
    return list;
}
const QList<RepeatIntervalPreset>& allRepeatIntervalPresets()
{
    static const QList<RepeatIntervalPreset> list = casesOf<RepeatIntervalPreset>(presetNames);
    return list;
}
const QList<ChargeEvent>& allChargeEvents()
{
    static const QList<ChargeEvent> list = casesOf<ChargeEvent>(chargeEventNames);
    return list;
}

QString title(RepeatIntervalPreset preset)
{
    switch (preset) {
    case RepeatIntervalPreset::thirtySeconds:
        return u"30 sec"_s;
    case RepeatIntervalPreset::oneMinute:
        return u"1 min"_s;
    case RepeatIntervalPreset::twoMinutes:
        return u"2 min"_s;
    case RepeatIntervalPreset::custom:
        return u"Custom"_s;
    }
    return {};
}

qint64 repeatIntervalSeconds(RepeatIntervalPreset preset, qint64 customMinutes, qint64 customSeconds)
{
    switch (preset) {
    case RepeatIntervalPreset::thirtySeconds:
        return 30;
    case RepeatIntervalPreset::oneMinute:
        return 60;
    case RepeatIntervalPreset::twoMinutes:
        return 120;
    case RepeatIntervalPreset::custom:
        break;
    }
    // Values outside the setters' ranges can only come from a store edited by hand; clamp each part
    // first so the arithmetic can never overflow, then cap the pause at one day.
    constexpr qint64 oneDay = 24 * 60 * 60;
    const qint64 minutes = std::clamp<qint64>(customMinutes, -oneDay, oneDay);
    // The bound for seconds is 60 times wider because it is in the smaller unit: each part can add
    // at most 5184000 seconds, and the sum stays within 10368000.
    const qint64 seconds = std::clamp<qint64>(customSeconds, -oneDay * 60, oneDay * 60);
    // 1 minute and 30 seconds give 90, and so do 2 minutes and -30 seconds. 0 and 0 give 30; 2000
    // minutes make 120000, which is cut to 86400.
    const qint64 total = minutes * 60 + seconds;
    if (total <= 0)
        return 30;
    return std::min(total, oneDay);
}

QString chargeKey(ChargeEvent event, const QString& setting)
{
    return prefkeys::chargeEventPrefix + rawValue(event) + u'.' + setting;
}

bool knockActionIsScreenshot(const Preferences& preferences)
{
    // Missing or unknown text compares unequal, so the knock then falls to the sound reaction.
    return preferences.stringValue(prefkeys::knockAction).value_or(QString()) == u"screenshot"_s;
}

ScreenshotAction storedScreenshotAction(const Preferences& preferences)
{
    const auto raw = preferences.stringValue(prefkeys::screenshotAction);
    return screenshotActionFromRaw(raw.value_or(QString())).value_or(ScreenshotAction::selectedAreaToFile);
}

} // namespace tolvane
