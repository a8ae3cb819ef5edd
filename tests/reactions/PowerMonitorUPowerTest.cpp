// The battery monitor on the real UPower source (python3-dbusmock's upower template on a private system bus):
// the first reading arrives later and only arms the triggers; an unplugged adapter plays its sound.
#include "TestSupport.h"
#include "UPowerMock.h"

#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/linux/PowerSupply.h"
#include "reactions/BatteryAudioCoordinator.h"
#include "reactions/PowerMonitor.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tolvane;

TEST(PowerMonitorOnUPower, FirstReadingArmsAndAnUnpluggedAdapterPlays)
{
    if (!test::UPowerMock::available())
        GTEST_SKIP() << "python3-dbusmock or dbus-daemon is not installed";
    test::UPowerMock mock;
    ASSERT_TRUE(mock.isRunning());
    ASSERT_TRUE(mock.addAC(u"mock_ac"_s));
    ASSERT_TRUE(mock.addDischargingBattery(u"mock_bat"_s, 55.4));
    ASSERT_TRUE(mock.setUpDisplayBattery(62.5));

    Preferences preferences(test::makeTempFolder(u"prefs"_s) + u"/p.json"_s);
    preferences.setBool(prefkeys::chargeReactionsEnabled, true);
    QList<ChargeEvent> played;
    BatteryAudioCoordinator audio([&](const QString&, ChargeEvent event, double) { played << event; }, [] {});
    PowerMonitor monitor(preferences, std::make_unique<UPowerSource>(mock.busAddress()), audio);
    EXPECT_TRUE(monitor.isMonitoring());
    EXPECT_EQ(monitor.batteryPercent(), std::nullopt); // nothing read on the caller's turn
    ASSERT_TRUE(test::waitFor([&] { return monitor.batteryPercent() == 63; }));
    EXPECT_TRUE(monitor.isPowerAdapterConnected());
    EXPECT_TRUE(monitor.hasInternalBattery());
    test::waitFor([] { return false; }, 300);
    EXPECT_TRUE(played.isEmpty()); // the adapter was already there: the first reading fires nothing

    ASSERT_TRUE(mock.updateDevice(test::UPowerMock::devicePath(u"mock_ac"_s), {{u"Online"_s, false}}));
    ASSERT_TRUE(test::waitFor([&] { return !played.isEmpty(); }, 5000));
    EXPECT_EQ(played, QList<ChargeEvent>{ChargeEvent::chargerUnplugged});
    EXPECT_FALSE(monitor.isPowerAdapterConnected());
}
