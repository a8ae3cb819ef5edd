// The Linux power sources: UPower (python3-dbusmock's upower template on a private system bus) with its
// coalesced readings, the /sys/class/power_supply fallback on a fake sysfs tree, and the choice between them.
#include "FakeSysfs.h"
#include "UPowerMock.h"

#include "platform/JobService.h"
#include "platform/Log.h"
#include "platform/linux/PowerSupply.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tolvane;

namespace {
// Used only for failure messages, where a missing snapshot needs a text too.
QString text(const std::optional<PowerSnapshot>& snapshot) { return snapshot ? describe(*snapshot) : u"no reading"_s; }

class UPowerSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::UPowerMock::available())
            GTEST_SKIP() << "python3-dbusmock or dbus-daemon is not installed";
        mock = std::make_unique<test::UPowerMock>();
        ASSERT_TRUE(mock->isRunning());
    }

    // Starts a source and waits for its first reading.
    std::unique_ptr<UPowerSource> startSource()
    {
        // Each test keeps the returned source in a local, so it is destroyed before the mock,
        // which belongs to the fixture.
        auto source = std::make_unique<UPowerSource>(mock->busAddress());
        // The ASSERT macros return without a value and so don't compile in a function that returns
        // one, hence EXPECT here.
        EXPECT_TRUE(source->start());
        EXPECT_TRUE(test::waitFor([&] { return source->snapshot().has_value(); }));
        return source;
    }

    // Lets signals and readings that are still under way finish.
    static void settle()
    {
        // The predicate is never true, so the event loop runs for the full 300 ms.
        test::waitFor([] { return false; }, 300);
    }

    std::unique_ptr<test::UPowerMock> mock;
};
} // namespace

TEST_F(UPowerSourceTest, ReadsTheDisplayDeviceAndLinePower)
{
    auto source = startSource();
    // The snapshot's values are the percentage, line power and whether there is a battery. With no
    // devices on the bus, the machine counts as running on line power without a battery.
    EXPECT_EQ(source->snapshot(), (PowerSnapshot{std::nullopt, true, false})) << text(source->snapshot()).toStdString();

    // New devices are read at once.
    ASSERT_TRUE(mock->addAC(u"mock_ac"_s));
    ASSERT_TRUE(mock->addDischargingBattery(u"mock_bat"_s, 55.4));
    // The percentage is rounded to a whole number, 55.4 to 55. Adapter and battery arrive as
    // separate devices, so the test waits for the combined state and accepts readings in between.
    EXPECT_TRUE(test::waitFor([&] {
        return source->snapshot() == PowerSnapshot{55, true, true};
    })) << text(source->snapshot()).toStdString();

    // The display device, when it is a present battery, gives the percentage.
    ASSERT_TRUE(mock->setUpDisplayBattery(62.5));
    // The display device now takes precedence over mock_bat: the value moves from 55 to 63, as
    // 62.5 rounds up.
    EXPECT_TRUE(test::waitFor([&] {
        return source->snapshot() == PowerSnapshot{63, true, true};
    })) << text(source->snapshot()).toStdString();

    // Counting starts only now, once the earlier changes have been seen, so that the adapter going
    // offline is the one change counted.
    int changes = 0;
    QObject::connect(source.get(), &PowerSource::changed, [&] { ++changes; });
    ASSERT_TRUE(mock->updateDevice(test::UPowerMock::devicePath(u"mock_ac"_s), {{u"Online"_s, false}}));
    EXPECT_TRUE(test::waitFor([&] {
        return source->snapshot() == PowerSnapshot{63, false, true};
    })) << text(source->snapshot()).toStdString();
    // Without this pause a second, superfluous changed signal could arrive after the check and go
    // unnoticed.
    settle();
    EXPECT_EQ(changes, 1);
}

TEST_F(UPowerSourceTest, ABurstOfSignalsCostsAFewReadingsAndOtherDevicesNone)
{
    ASSERT_TRUE(mock->addAC(u"mock_ac"_s));
    ASSERT_TRUE(mock->setUpDisplayBattery(80));
    ASSERT_TRUE(mock->addOtherDevice(u"mouse_0"_s, 5));
    auto source = startSource();
    // Readings still under way from the start would raise readingCount later and spoil the
    // baselines taken below.
    settle();
    ASSERT_EQ(source->snapshot(), (PowerSnapshot{80, true, true})) << text(source->snapshot()).toStdString();
    const QString display = test::UPowerMock::displayDevicePath();
    const QString mouse = test::UPowerMock::devicePath(u"mouse_0"_s);

    // All hundred updates are sent before any reply is awaited, so their signals reach the source
    // close together. The replies are then checked, since a failed update would make a low reading
    // count meaningless, and settle lets the last reading finish.
    auto burst = [&](const QString& path, auto propertiesOf) {
        QList<QDBusPendingCall> calls;
        for (int i = 0; i < 100; ++i)
            calls << mock->sendUpdate(path, propertiesOf(i));
        EXPECT_TRUE(test::waitFor(
            [&] {
                return std::all_of(calls.cbegin(), calls.cend(),
                                   [](const QDBusPendingCall& c) { return c.isFinished(); });
            },
            20000));
        for (const QDBusPendingCall& call : calls)
            EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
        settle();
    };

    // A peripheral's battery changing a hundred times: nothing to read.
    int readings = source->readingCount();
    burst(mouse, [](int i) { return QVariantMap{{u"Percentage"_s, double(i)}}; });
    EXPECT_EQ(source->readingCount(), readings);

    // The display device changing a hundred times: a few readings, and the last one is right.
    readings = source->readingCount();
    // The last update has i = 99 and gives 79.0 - 49.5 = 29.5, which rounds to the 30 expected
    // below. An earlier value there would mean that the end of the burst was missed.
    burst(display, [](int i) { return QVariantMap{{u"Percentage"_s, 79.0 - i * 0.5}}; });
    // The count is bounded, not exact, because it depends on how the signals fall in time. At
    // least one reading is needed to see the change, and more than five would mean the burst was
    // hardly merged.
    EXPECT_GE(source->readingCount() - readings, 1);
    EXPECT_LE(source->readingCount() - readings, 5);
    EXPECT_EQ(source->snapshot(), (PowerSnapshot{30, true, true})) << text(source->snapshot()).toStdString();
}

TEST(SysfsPowerSource, ReadsBatteriesAndAdaptersAndNoticesChanges)
{
    const test::FakeSysfs sys;
    const QString supplies = u"class/power_supply/"_s;
    for (const auto& [file, value] :
         {std::pair{"AC/type", "Mains"}, std::pair{"AC/online", "1"}, std::pair{"BAT0/type", "Battery"},
          std::pair{"BAT0/present", "1"}, std::pair{"BAT0/energy_now", "40500000"},
          std::pair{"BAT0/energy_full", "50000000"},
          // a peripheral's battery does not count
          std::pair{"hid-mouse/type", "Battery"}, std::pair{"hid-mouse/scope", "Device"},
          std::pair{"hid-mouse/capacity", "5"}}) {
        ASSERT_TRUE(sys.write(supplies + QString::fromLatin1(file), QByteArray(value) + '\n'));
    }
    // BAT0 has no capacity file, so the percentage comes from energy_now over energy_full:
    // 40500000 / 50000000 = 0.81, or 81. The mouse's 5 must not enter into it.
    EXPECT_EQ(readPowerSupplies(sys.root()), (PowerSnapshot{81, true, true}));

    // Declared before the source that is given a reference to it, so that it is destroyed after
    // the source.
    JobService jobs;
    SysfsPowerSource source(jobs, sys.root(), 20);
    int changes = 0;
    QObject::connect(&source, &PowerSource::changed, [&] { ++changes; });
    EXPECT_FALSE(source.snapshot()); // the first reading is not taken on the caller's thread
    ASSERT_TRUE(source.start());
    // The first reading itself counts as a change, from no snapshot to one, so the adapter's
    // change below is number two.
    ASSERT_TRUE(test::waitFor([&] { return changes == 1; }, 3000));
    EXPECT_EQ(source.snapshot(), (PowerSnapshot{81, true, true}));
    // Nothing tells the source about this write; it has to find the new value by reading the tree
    // again.
    ASSERT_TRUE(sys.write(supplies + u"AC/online"_s, "0\n"));
    ASSERT_TRUE(test::waitFor([&] { return changes == 2; }, 3000));
    EXPECT_EQ(source.snapshot(), (PowerSnapshot{81, false, true}));

    const test::FakeSysfs desktop;
    ASSERT_TRUE(desktop.write(supplies + u"hidpp_battery_0/type"_s, "Battery\n"));
    ASSERT_TRUE(desktop.write(supplies + u"hidpp_battery_0/scope"_s, "Device\n"));
    // A peripheral's battery leaves the machine without one of its own, so line power is reported
    // although no adapter is listed.
    EXPECT_EQ(readPowerSupplies(desktop.root()), (PowerSnapshot{std::nullopt, true, false}));
}

TEST(SystemPowerSource, ReadsSysfsWhenUPowerDoesNotAnswer)
{
    if (!test::haveProgram(u"dbus-daemon"_s))
        GTEST_SKIP() << "dbus-daemon is not installed";
    test::PrivateBus bus(test::PrivateBus::Kind::system); // no UPower on it
    ASSERT_TRUE(bus.isRunning());
    const test::FakeSysfs sys;
    ASSERT_TRUE(sys.write(u"class/power_supply/BAT1/type"_s, "Battery\n"));
    // Here the percentage is read straight from capacity, as there are no energy files. A battery
    // without any adapter means no line power, hence false in the snapshot below.
    ASSERT_TRUE(sys.write(u"class/power_supply/BAT1/capacity"_s, "47\n"));
    QStringList lines;
    const auto previous = log::setSink([&](bool, const QString& line) { lines << line; });

    JobService jobs;
    auto source = makeSystemPowerSource(jobs, bus.address(), sys.root());
    ASSERT_TRUE(source->start());
    // The sysfs reading comes only after UPower has failed to answer, so the test waits for it.
    // The name is checked afterwards, when the choice has been made.
    EXPECT_TRUE(test::waitFor([&] {
        return source->snapshot() == PowerSnapshot{47, false, true};
    })) << text(source->snapshot()).toStdString();
    EXPECT_EQ(source->name(), u"sysfs"_s);
    // The whole line is compared, so a change to the wording of the log message has to be made
    // here as well.
    EXPECT_TRUE(lines.contains(u"[Tolvane] PowerMonitor: UPower is not available — reading /sys/class/power_supply"_s));
    // The sink writes into the local lines by reference, which is why the previous one is put back
    // here.
    log::setSink(previous);
}
