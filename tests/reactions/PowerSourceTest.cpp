// Power-state readers: UPower (python3-dbusmock's upower template on a private system bus) and the
// /sys/class/power_supply fallback on a fake sysfs tree.
#include "TestSupport.h"

#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "reactions/BatteryAudioCoordinator.h"
#include "reactions/PowerMonitor.h"
#include "reactions/PowerSources.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;
using namespace tolvane;

namespace {
// Ends the text with a newline, as the kernel does for such attributes, so the reader has to strip
// it before comparing or converting. Writing to an existing path replaces its content.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text + "\n");
}

// Runs the mock on a private bus and talks to it over a separate connection. The bus is declared
// first and therefore destroyed last, after the process and the connection that depend on it.
class UPowerMock : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The same absolute interpreter path is used here and for the start below, so the module
        // is looked for where it will be run.
        if (test::runCommand(u"/usr/bin/python3"_s, {u"-c"_s, u"import dbusmock"_s}) != 0)
            GTEST_SKIP() << "python3-dbusmock is not installed";
        bus = std::make_unique<test::PrivateBus>(test::PrivateBus::Kind::system);
        ASSERT_TRUE(bus->isRunning());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set in the child's environment only. It sends the mock to the private bus instead of the
        // machine's own system bus.
        env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, bus->address());
        ASSERT_TRUE(mock.start(u"/usr/bin/python3"_s, {u"-m"_s, u"dbusmock"_s, u"--template"_s, u"upower"_s}, env));
        connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus->address(), u"upower-test"_s));
        // A started process does not own its bus name yet. Without this wait the first call could
        // fail with an unknown service.
        ASSERT_TRUE(test::waitFor([&] {
            return connection->interface()->isServiceRegistered(u"org.freedesktop.UPower"_s).value();
        }, 10000));
    }
    // gtest calls this after a skipped SetUp as well, so both calls must cope with a mock or
    // connection that was never started. Dropping the name matters because connectToBus returns an
    // existing connection of that name, which would belong to the old bus.
    void TearDown() override
    {
        mock.stop();
        QDBusConnection::disconnectFromBus(u"upower-test"_s);
    }

    // Calls the mock's control interface, not UPower's own, and blocks for up to 5 s. A failure
    // arrives as a reply of type ErrorMessage, so callers have to check the type.
    QDBusMessage callMock(const QString& method, const QVariantList& args)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(u"org.freedesktop.UPower"_s, u"/org/freedesktop/UPower"_s,
                                                              u"org.freedesktop.DBus.Mock"_s, method);
        message.setArguments(args);
        return connection->call(message, QDBus::Block, 5000);
    }
    void setDevice(const QString& device, const QVariantMap& properties)
    {
        // The path is wrapped so that it travels as a D-Bus object path; a plain QString would be
        // sent as a string.
        const QDBusMessage reply = callMock(u"SetDeviceProperties"_s,
            {QVariant::fromValue(QDBusObjectPath(u"/org/freedesktop/UPower/devices/"_s + device)), properties});
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }

    std::unique_ptr<test::PrivateBus> bus;
    test::ManagedProcess mock;
    std::unique_ptr<QDBusConnection> connection;
};
} // namespace

TEST_F(UPowerMock, SnapshotAndChargeEventsFromUPower)
{
    auto source = makeUPowerSource(bus->address());
    // The three values are percentage, adapter connected and battery present. With nothing to
    // read, the adapter counts as connected.
    EXPECT_EQ(source->snapshot(), (PowerSnapshot{std::nullopt, true, false})); // no devices, not on battery

    ASSERT_NE(callMock(u"AddAC"_s, {u"mock_ac"_s, u"Mock AC"_s}).type(), QDBusMessage::ErrorMessage);
    ASSERT_NE(callMock(u"AddDischargingBattery"_s, {u"mock_bat"_s, u"Mock Battery"_s, 55.4, qlonglong(3600)}).type(),
              QDBusMessage::ErrorMessage);
    // 55.4 becomes 55. The adapter keeps the second value true although the battery is
    // discharging.
    EXPECT_EQ(source->snapshot(), (PowerSnapshot{55, true, true}));
    // The display device, when it is a present battery, gives the percentage.
    ASSERT_NE(callMock(u"SetupDisplayDevice"_s, {2u, 2u, 62.5, 62.5, 100.0, 10.0, qlonglong(3600), qlonglong(0), true,
                                                 u"battery"_s, 1u})
                  .type(),
              QDBusMessage::ErrorMessage);
    // 62.5 rounds up to 63, where truncation would give 62. The single battery still reports 55.4,
    // so the value comes from the display device.
    EXPECT_EQ(source->snapshot(), (PowerSnapshot{63, true, true}));

    Preferences preferences(test::makeTempFolder(u"prefs"_s) + u"/p.json"_s);
    preferences.setBool(prefkeys::chargeReactionsEnabled, true);
    QList<ChargeEvent> played;
    BatteryAudioCoordinator audio([&](const QString&, ChargeEvent event, double) { played << event; }, [] {});
    // The monitor takes over the source, so the local pointer is empty from here on. Declared
    // after the preferences and the audio it works with, the monitor is destroyed before them.
    PowerMonitor monitor(preferences, std::move(source), audio);
    EXPECT_TRUE(monitor.isMonitoring());
    EXPECT_EQ(monitor.batteryPercent(), 63);

    setDevice(u"mock_ac"_s, {{u"Online"_s, QVariant::fromValue(QDBusVariant(false))}});
    // The change has to pass from the mock over the bus to the monitor, hence the wait. The list
    // holds just the unplugged event, so the first reading with the adapter attached played
    // nothing.
    ASSERT_TRUE(test::waitFor([&] { return !played.isEmpty(); }, 5000));
    EXPECT_EQ(played, QList<ChargeEvent>{ChargeEvent::chargerUnplugged});
    EXPECT_FALSE(monitor.isPowerAdapterConnected());
}

TEST(SysfsPowerSource, ReadsBatteriesAndAdaptersAndNoticesChanges)
{
    const QString root = test::makeTempFolder(u"sys"_s);
    const QString supplies = root + u"/class/power_supply"_s;
    writeFile(supplies + u"/AC/type"_s, "Mains");
    writeFile(supplies + u"/AC/online"_s, "1");
    writeFile(supplies + u"/BAT0/type"_s, "Battery");
    writeFile(supplies + u"/BAT0/present"_s, "1");
    // BAT0 has no capacity file, so the percentage comes from the energy values: 40,500,000 /
    // 50,000,000 = 81 %. If the mouse's 5 % were counted, the expected 81 would not hold.
    writeFile(supplies + u"/BAT0/energy_now"_s, "40500000");
    writeFile(supplies + u"/BAT0/energy_full"_s, "50000000");
    writeFile(supplies + u"/hid-mouse/type"_s, "Battery"); // a peripheral's battery does not count
    writeFile(supplies + u"/hid-mouse/scope"_s, "Device");
    writeFile(supplies + u"/hid-mouse/capacity"_s, "5");

    auto source = makeSysfsPowerSource(root, 20);
    EXPECT_EQ(source->snapshot(), (PowerSnapshot{81, true, true}));
    int changes = 0;
    QObject::connect(source.get(), &PowerSource::changed, [&] { ++changes; });
    // The snapshot above is read without start(); a change notice is expected only after it.
    ASSERT_TRUE(source->start());
    writeFile(supplies + u"/AC/online"_s, "0");
    ASSERT_TRUE(test::waitFor([&] { return changes == 1; }, 3000));
    EXPECT_EQ(source->snapshot(), (PowerSnapshot{81, false, true}));

    // A second root with a peripheral's battery and no adapter entry. It has to read like a
    // machine without supplies: no percentage, adapter connected, no battery.
    const QString desktop = test::makeTempFolder(u"sys"_s);
    writeFile(desktop + u"/class/power_supply/hidpp_battery_0/type"_s, "Battery");
    writeFile(desktop + u"/class/power_supply/hidpp_battery_0/scope"_s, "Device");
    EXPECT_EQ(makeSysfsPowerSource(desktop)->snapshot(), (PowerSnapshot{std::nullopt, true, false}));
}
