// Reaction models, charge-reaction settings, the charge-event rules and the repeat series.
#include "TestSupport.h"

#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "reactions/BatteryAudioCoordinator.h"
#include "reactions/PowerMonitor.h"
#include "standins/ScriptedPowerSource.h"

#include <gtest/gtest.h>

#include <QFile>
#include <limits>
#include <map>

using namespace Qt::StringLiterals;
using namespace tolvane;

namespace {
// Names a file that does not exist yet in a new temporary folder, so tests share no stored
// settings and begin with the defaults.
QString freshPreferencesPath() { return test::makeTempFolder(u"prefs"_s) + u"/preferences.json"_s; }

// A scheduler whose time the test moves by hand.
struct ManualScheduler {
    struct Job {
        qint64 due;
        std::function<void()> callback;
    };
    qint64 now = 0;
    // Keyed by due time in milliseconds. Jobs due at the same moment stay in the order they were
    // added.
    std::multimap<qint64, std::function<void()>> jobs;

    // The returned function points back at this object, so the scheduler has to stay in place and
    // outlive whoever uses it. Delays are counted from the current hand-set time.
    BatteryAudioCoordinator::Scheduler function()
    {
        return [this](qint64 delay, std::function<void()> callback) { jobs.emplace(now + delay, std::move(callback)); };
    }
    // Runs the due jobs in time order, including ones that a callback adds on the way. With a
    // target of 200,000, a job run at 60,000 that asks for a delay of 60,000 lands at 120,000 and
    // still runs in this call. The target must not lie before the current time, or the clock would
    // go backwards.
    void advanceTo(qint64 time)
    {
        while (!jobs.empty() && jobs.begin()->first <= time) {
            // Taken out of the map before it is called, so the callback can add jobs freely and
            // the same job cannot run twice.
            auto job = jobs.extract(jobs.begin());
            // Set before the callback, so that new delays count from the job's own due time and
            // not from the target of the advance.
            now = job.key();
            job.mapped()();
        }
        now = time;
    }
};

// One recorded playback. Its time is the scheduler's, not the monitor's clock.
struct Played {
    qint64 at;
    ChargeEvent event;
    QString path;
    double volume;
};

// A monitor on a scripted source with a hand-moved clock, recording what it plays.
struct MonitorRig {
    Preferences preferences{freshPreferencesPath()};
    ManualScheduler scheduler;
    BatteryAudioCoordinator audio{[this](const QString& path, ChargeEvent event, double volume) {
                                      played.push_back({scheduler.now, event, path, volume});
                                  },
                                  [this] { ++stops; }};
    // Owned by the monitor once the constructor has wrapped it; this plain pointer stays only to
    // feed in readings and is valid as long as the monitor lives.
    ScriptedPowerSource* source = new ScriptedPowerSource;
    std::vector<Played> played;
    int stops = 0;
    // The monitor's clock, which the cool-down is measured by. It is separate from the scheduler's
    // time: step() moves only this one, so repeats wait until advanceTo() is called.
    qint64 clockMs = 1'000'000;
    std::unique_ptr<PowerMonitor> monitor;

    // The monitor is created last because it takes its first reading while being built; the
    // switch, the scheduler and the snapshot must be in place by then.
    explicit MonitorRig(PowerSnapshot start, bool reactionsOn = true)
    {
        preferences.setBool(prefkeys::chargeReactionsEnabled, reactionsOn);
        audio.setScheduler(scheduler.function());
        source->setSnapshot(start);
        monitor = std::make_unique<PowerMonitor>(preferences, std::unique_ptr<PowerSource>(source), audio,
                                                 [this] { return clockMs; });
    }
    // Moves the clock before the reading, so the cool-down sees the new time. A missing percentage
    // also means that no battery is present.
    void step(std::optional<int> percent, bool ac, qint64 afterSeconds = 1)
    {
        clockMs += afterSeconds * 1000;
        source->setSnapshot({percent, ac, percent.has_value()});
        monitor->refresh(false);
    }
    std::vector<ChargeEvent> events() const
    {
        std::vector<ChargeEvent> list;
        for (const Played& p : played)
            list.push_back(p.event);
        return list;
    }
};
} // namespace

TEST(ReactionModels, RawValuesAndReaders)
{
    EXPECT_EQ(rawValue(ScreenshotAction::windowToFile), u"windowToFile"_s);
    EXPECT_EQ(chargeEventFromRaw(u"lowBattery"_s), ChargeEvent::lowBattery);
    // Raw names are matched with their exact case; the same holds for the "Screenshot" action
    // below.
    EXPECT_FALSE(chargeEventFromRaw(u"LowBattery"_s));
    // The order is part of the comparison, not just the set of events.
    EXPECT_EQ(allChargeEvents(),
              (QList<ChargeEvent>{ChargeEvent::chargerConnected, ChargeEvent::lowBattery, ChargeEvent::chargerUnplugged,
                                  ChargeEvent::batteryPercentage}));
    EXPECT_EQ(title(RepeatIntervalPreset::oneMinute), u"1 min"_s);

    Preferences preferences(freshPreferencesPath());
    EXPECT_FALSE(knockActionIsScreenshot(preferences));
    EXPECT_EQ(storedScreenshotAction(preferences), ScreenshotAction::selectedAreaToFile);
    preferences.setString(prefkeys::knockAction, u"Screenshot"_s);
    EXPECT_FALSE(knockActionIsScreenshot(preferences));
    preferences.setString(prefkeys::knockAction, u"screenshot"_s);
    EXPECT_TRUE(knockActionIsScreenshot(preferences));
    preferences.setString(prefkeys::screenshotAction, u"wholeScreen"_s);
    // An unknown stored name falls back to the default action instead of giving an error.
    EXPECT_EQ(storedScreenshotAction(preferences), ScreenshotAction::selectedAreaToFile);
    preferences.setString(prefkeys::screenshotAction, u"windowToClipboard"_s);
    EXPECT_EQ(storedScreenshotAction(preferences), ScreenshotAction::windowToClipboard);
}

// A total of zero or less becomes 30 s, and the upper bound is one day, 86,400 s. For -3 min and
// 100 s the sum is -180 + 100 = -80, hence 30; dropping the negative minutes first would wrongly
// give 100. The extreme rows would overflow a plain minutes * 60 + seconds, which is undefined for
// signed numbers.
TEST(ReactionModels, RepeatIntervalsNeverOverflow)
{
    constexpr qint64 big = std::numeric_limits<qint64>::max();
    struct Case {
        qint64 minutes, seconds, expected;
    } cases[] = {{0, 0, 30},
                 {2, 5, 125},
                 {0, -5, 30},
                 {-3, 100, 30},
                 {big, big, 86400},
                 {-big, big, 30},
                 {std::numeric_limits<qint64>::min(), 0, 30},
                 {0, big, 86400}};
    for (const Case& c : cases)
        EXPECT_EQ(repeatIntervalSeconds(RepeatIntervalPreset::custom, c.minutes, c.seconds), c.expected)
            << c.minutes << " min " << c.seconds << " s";
    // A fixed preset ignores the custom fields: 120 s, not the 305 s that 5 min 5 s would give.
    EXPECT_EQ(repeatIntervalSeconds(RepeatIntervalPreset::twoMinutes, 5, 5), 120);
}

TEST(ChargeSettings, DefaultsAndSetRules)
{
    // The master switch is off here, yet each event's own switch reads as on: the two are separate
    // settings.
    MonitorRig rig({80, true, true}, false);
    PowerMonitor& m = *rig.monitor;
    EXPECT_FALSE(m.chargeReactionsEnabled());
    for (ChargeEvent event : allChargeEvents()) {
        EXPECT_TRUE(m.isEnabled(event));
        EXPECT_EQ(m.repeatCount(event), 1);
        EXPECT_EQ(m.repeatIntervalPreset(event), RepeatIntervalPreset::thirtySeconds);
        EXPECT_EQ(m.customRepeatMinutes(event), 0);
        EXPECT_EQ(m.customRepeatSeconds(event), 30);
        EXPECT_DOUBLE_EQ(m.volume(event), 0.1);
        EXPECT_TRUE(m.customSoundPath(event).isEmpty());
    }
    EXPECT_EQ(m.batteryPercentageValue(), 67);

    const ChargeEvent e = ChargeEvent::lowBattery;
    m.setRepeatCount(0, e);
    EXPECT_EQ(m.repeatCount(e), 1);
    m.setRepeatCount(25, e);
    // Read straight from the preferences, which shows that the setter limits 25 to 10 before
    // storing it. Counts run from 1 to 10.
    EXPECT_EQ(rig.preferences.intValue(u"tolvane.charge.lowBattery.repeatCount"_s), 10);
    m.setVolume(1.7, e);
    EXPECT_DOUBLE_EQ(m.volume(e), 1.0);
    m.setVolume(-0.2, e);
    EXPECT_DOUBLE_EQ(m.volume(e), 0.0);
    // NaN compares false with everything, so a plain range limit can let it through. It is stored
    // as the default 0.1; value_or(-1) makes a missing key fail.
    m.setVolume(std::numeric_limits<double>::quiet_NaN(), e);
    EXPECT_DOUBLE_EQ(rig.preferences.doubleValue(u"tolvane.charge.lowBattery.volume"_s).value_or(-1), 0.1);
    m.setBatteryPercentageValue(0);
    EXPECT_EQ(m.batteryPercentageValue(), 1);
    m.setBatteryPercentageValue(150);
    EXPECT_EQ(rig.preferences.intValue(u"tolvane.charge.batteryPercentage.value"_s), 99);
    // Still armed although the battery, at 80 %, is already below the new level of 99.
    EXPECT_TRUE(m.batteryPercentageArmed());

    // The custom interval may never become zero.
    m.setCustomRepeatMinutes(0, e);
    // With 0 minutes, 0 seconds would make the interval zero, so the call returns false and the
    // old 30 stays. Once the minutes are 59, limited from 75, the same 0 is accepted.
    EXPECT_FALSE(m.setCustomRepeatSeconds(0, e));
    EXPECT_EQ(m.customRepeatSeconds(e), 30);
    EXPECT_TRUE(m.setCustomRepeatMinutes(75, e));
    EXPECT_EQ(m.customRepeatMinutes(e), 59);
    EXPECT_TRUE(m.setCustomRepeatSeconds(0, e));
    EXPECT_EQ(m.customRepeatSeconds(e), 0);
    m.setRepeatIntervalPreset(RepeatIntervalPreset::custom, e);
    EXPECT_EQ(rig.preferences.stringValue(u"tolvane.charge.lowBattery.repeatIntervalPreset"_s), u"custom"_s);
}

TEST(ChargeSettings, StoredValuesAreReadWithTheirRulesAndCleanedUp)
{
    const QString path = freshPreferencesPath();
    const QString kept = test::makeTempFolder(u"sounds"_s) + u"/kept.mp3"_s;
    // An empty file is enough: the stored path is kept because the file exists, whatever it
    // contains.
    QFile(kept).open(QIODevice::WriteOnly);
    {
        // Writes the raw keys directly, since the monitor's setters would correct such values. The
        // inner block ends this object before a second one opens the same file.
        Preferences p(path);
        p.setInt(u"tolvane.charge.chargerConnected.repeatCount"_s, 25);
        p.setString(u"tolvane.charge.chargerConnected.repeatIntervalPreset"_s, u"fortnightly"_s);
        p.setString(u"tolvane.charge.chargerConnected.customSoundPath"_s, u"/gone/sound.mp3"_s);
        p.setString(u"tolvane.charge.chargerConnected.customTitle"_s, u"My chime"_s);
        p.setString(u"tolvane.charge.lowBattery.customTitle"_s, u"Feed me"_s);
        p.setString(u"tolvane.charge.chargerUnplugged.customTitle"_s, u"Feed me now"_s);
        p.setString(u"tolvane.charge.batteryPercentage.customSoundPath"_s, kept);
        p.setString(u"tolvane.charge.batteryPercentage.customTitle"_s, u"67"_s);
        p.setInt(u"tolvane.charge.batteryPercentage.value"_s, 9'000'000'000'000LL);
        p.setString(u"tolvane.charge.lowBattery.volume"_s, u"loud"_s);
    }
    Preferences preferences(path);
    BatteryAudioCoordinator audio([](const QString&, ChargeEvent, double) {}, [] {});
    auto* source = new ScriptedPowerSource;
    source->setSnapshot({50, false, true});
    PowerMonitor m(preferences, std::unique_ptr<PowerSource>(source), audio);
    EXPECT_EQ(m.repeatCount(ChargeEvent::chargerConnected), 10);
    // Limits apply when reading: the monitor reports 10 while the file keeps 25.
    EXPECT_EQ(preferences.intValue(u"tolvane.charge.chargerConnected.repeatCount"_s), 25); // not written back
    EXPECT_EQ(m.repeatIntervalPreset(ChargeEvent::chargerConnected), RepeatIntervalPreset::thirtySeconds);
    EXPECT_EQ(m.customSoundPath(ChargeEvent::chargerConnected), QString());
    // When the sound file is gone, its title goes too, and in the stored settings, not only in
    // what the monitor reports.
    EXPECT_EQ(preferences.stringValue(u"tolvane.charge.chargerConnected.customTitle"_s), QString());
    // "Feed me" is dropped, while the longer "Feed me now" on another event stays, so matching
    // only the start of the text would remove too much.
    EXPECT_EQ(m.customTitle(ChargeEvent::lowBattery), QString());
    EXPECT_EQ(m.customTitle(ChargeEvent::chargerUnplugged), u"Feed me now"_s);
    EXPECT_EQ(m.customSoundPath(ChargeEvent::batteryPercentage), kept);
    EXPECT_EQ(m.customTitle(ChargeEvent::batteryPercentage), u"67"_s);
    // Text stored under a numeric key counts as no value and gives the default.
    EXPECT_DOUBLE_EQ(m.volume(ChargeEvent::lowBattery), 0.1);
    // A huge stored milestone does not break the arming arithmetic.
    EXPECT_FALSE(m.batteryPercentageArmed());
}

TEST(ChargeEvents, AdapterEventsWithCooldown)
{
    // Counted from the start, the steps fall at 10, 40, 70, 100 and 160 s. Each event has its own
    // cool-down: unplugging at 40 s plays although a connection played 30 s before. The repeats
    // after 60 s are refused; the connection at 160 s, 150 s after the first, plays.
    MonitorRig rig({80, false, true});
    rig.step(80, true, 10); // connected
    rig.step(80, false, 30); // unplugged
    rig.step(80, true, 30); // connected 60 s after the first: cool-down
    rig.step(80, false, 30); // unplugged 60 s after the first: cool-down
    EXPECT_EQ(rig.events(), (std::vector{ChargeEvent::chargerConnected, ChargeEvent::chargerUnplugged}));
    rig.step(80, true, 60); // exactly 120 s after the first connection
    EXPECT_EQ(rig.events().back(), ChargeEvent::chargerConnected);
    EXPECT_EQ(rig.played.size(), 3u);
}

TEST(ChargeEvents, RefusedEventsDoNotStartTheCooldown)
{
    MonitorRig rig({100, true, true});
    rig.monitor->setEnabled(false, ChargeEvent::chargerConnected);
    rig.step(100, false); // full battery: unplugged refused
    rig.step(100, true); // switch off: connected refused
    // Without a battery the unplugged event is refused as well. The refusals fall at 1, 2 and 3 s,
    // and the plays below at 8 and 13 s; had a refusal started the cool-down, both would stay
    // silent.
    rig.step(std::nullopt, false);
    EXPECT_TRUE(rig.played.empty());
    rig.monitor->setEnabled(true, ChargeEvent::chargerConnected);
    rig.step(90, true, 5);
    rig.step(90, false, 5);
    EXPECT_EQ(rig.events(), (std::vector{ChargeEvent::chargerConnected, ChargeEvent::chargerUnplugged}));
}

TEST(ChargeEvents, LowBatteryHysteresisAndSwitch)
{
    MonitorRig rig({15, false, true});
    EXPECT_FALSE(rig.monitor->lowBatteryArmed()); // starting low leaves it disarmed
    rig.step(10, false);
    // 25 is not high enough to arm the trigger again, so the drop to 18 stays silent. 31 is.
    rig.step(25, false);
    rig.step(18, false);
    EXPECT_TRUE(rig.played.empty());
    rig.step(31, false);
    rig.monitor->setEnabled(false, ChargeEvent::lowBattery);
    rig.step(15, false); // switch off: nothing, but stays armed
    EXPECT_TRUE(rig.played.empty());
    rig.monitor->setEnabled(true, ChargeEvent::lowBattery);
    // The level rose from 15 to 20, so what counts is being armed and at or below the threshold,
    // not the direction. Firing disarms it, and 19 in the next step adds nothing.
    rig.step(20, true); // also fires while charging (weak charger) — after the connected sound
    EXPECT_EQ(rig.events(), (std::vector{ChargeEvent::chargerConnected, ChargeEvent::lowBattery}));
    rig.step(19, true);
    EXPECT_EQ(rig.played.size(), 2u);
}

TEST(ChargeEvents, MilestoneFallsThroughItsLevelOnBattery)
{
    // 69 lies above the default milestone of 67, which is enough to start armed. After firing, the
    // level has to reach 67 + 3 = 70 before it can fire again.
    MonitorRig rig({69, false, true});
    rig.step(68, false);
    rig.step(67, false); // fires
    rig.step(66, false);
    rig.step(69, false);
    rig.step(67, false); // not re-armed (69 < 70)
    EXPECT_EQ(rig.played.size(), 1u);
    rig.step(70, false);
    rig.step(67, false); // re-armed at 70: fires again
    EXPECT_EQ(rig.played.size(), 2u);
    rig.step(80, true, 200); // adapter change re-arms
    rig.step(68, true);
    rig.step(66, true); // charging: never fires
    EXPECT_EQ(rig.events().back(), ChargeEvent::chargerConnected);
    // No reading after the charging steps reaches 70, yet the fall to 67 fires: unplugging must
    // leave the milestone armed.
    rig.step(68, false, 200);
    rig.step(67, false);
    EXPECT_EQ(rig.events().back(), ChargeEvent::batteryPercentage);
}

// The adapter is attached from the start, so a sound on the first reading would add a second
// connected event. Unplugging stays silent without a battery.
TEST(ChargeEvents, FirstRefreshNeverFiresAndNoBatteryGivesOnlyConnected)
{
    MonitorRig rig({std::nullopt, true, false});
    EXPECT_FALSE(rig.monitor->batteryPercent());
    EXPECT_FALSE(rig.monitor->hasInternalBattery());
    rig.step(std::nullopt, false);
    rig.step(std::nullopt, true, 200);
    EXPECT_EQ(rig.events(), (std::vector{ChargeEvent::chargerConnected}));
}

TEST(ChargeSeries, RepeatsAtTheIntervalAndStopsOnRequest)
{
    MonitorRig rig({80, false, true});
    PowerMonitor& m = *rig.monitor;
    // The count includes the first playback: 3 means plays at 0, 60,000 and 120,000 ms.
    m.setRepeatCount(3, ChargeEvent::chargerConnected);
    m.setRepeatIntervalPreset(RepeatIntervalPreset::oneMinute, ChargeEvent::chargerConnected);
    m.setVolume(0.35, ChargeEvent::chargerConnected);
    rig.step(80, true);
    EXPECT_EQ(rig.audio.activeEvent(), ChargeEvent::chargerConnected);
    m.setVolume(0.9, ChargeEvent::chargerConnected); // does not change the running series
    // Goes past 180,000, where a fourth playback would show up if the series ran on.
    rig.scheduler.advanceTo(200'000);
    ASSERT_EQ(rig.played.size(), 3u);
    EXPECT_EQ(rig.played[1].at, 60'000);
    EXPECT_EQ(rig.played[2].at, 120'000);
    EXPECT_DOUBLE_EQ(rig.played[2].volume, 0.35);
    EXPECT_FALSE(rig.audio.activeEvent());

    // Turning another event's switch off leaves the series; its own switch ends it.
    rig.step(80, false, 200);
    rig.step(80, true, 200);
    m.setEnabled(false, ChargeEvent::lowBattery);
    EXPECT_TRUE(rig.audio.isRepeating());
    // The stop callback may have been called before, so the test looks for growth rather than a
    // fixed number.
    const int stopsBefore = rig.stops;
    m.setEnabled(false, ChargeEvent::chargerConnected);
    EXPECT_FALSE(rig.audio.isRepeating());
    EXPECT_GT(rig.stops, stopsBefore);
    const size_t count = rig.played.size();
    // The scheduler cannot cancel jobs, so repeats queued before the stop still run here. The
    // coordinator has to make them do nothing.
    rig.scheduler.advanceTo(rig.scheduler.now + 600'000);
    EXPECT_EQ(rig.played.size(), count);
}

TEST(ChargeSeries, CustomZeroIntervalAndANewEventReplaceTheSeries)
{
    ManualScheduler scheduler;
    std::vector<std::pair<qint64, ChargeEvent>> played;
    BatteryAudioCoordinator audio(
        [&](const QString&, ChargeEvent event, double) { played.emplace_back(scheduler.now, event); }, [] {});
    audio.setScheduler(scheduler.function());
    // 0 min 0 s becomes 30 s, so the low-battery series would play at 0, 30,000 and 60,000 ms.
    audio.playSeries(ChargeEvent::lowBattery, {}, 3, repeatIntervalSeconds(RepeatIntervalPreset::custom, 0, 0), 0.2);
    scheduler.advanceTo(30'000);
    // Starts right after the second low-battery playback, at the same 30,000 ms. The old series
    // loses its third playback, and the new one repeats 125 s later, at 30,000 + 125,000 = 155,000
    // ms.
    audio.playSeries(ChargeEvent::chargerConnected, {}, 2, 125, 0.2);
    scheduler.advanceTo(1'000'000);
    const std::vector<std::pair<qint64, ChargeEvent>> expected{{0, ChargeEvent::lowBattery},
                                                               {30'000, ChargeEvent::lowBattery},
                                                               {30'000, ChargeEvent::chargerConnected},
                                                               {155'000, ChargeEvent::chargerConnected}};
    EXPECT_EQ(played, expected);
}

TEST(ChargeEvents, MasterSwitchOffStopsEverySeries)
{
    MonitorRig rig({80, false, true});
    // Five plays leave four outstanding after the first, so a series is still active when the
    // master switch goes off.
    rig.monitor->setRepeatCount(5, ChargeEvent::chargerConnected);
    rig.step(80, true);
    EXPECT_TRUE(rig.audio.isRepeating());
    rig.monitor->setChargeReactionsEnabled(false);
    EXPECT_FALSE(rig.audio.isRepeating());
    EXPECT_EQ(rig.preferences.boolValue(prefkeys::chargeReactionsEnabled), false);
}
