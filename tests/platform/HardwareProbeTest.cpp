// What sysfs tells about the machine, on fake sysfs trees made by the test.
#include "FakeSysfs.h"

#include "platform/linux/HardwareProbe.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tolvane;

TEST(HardwareProbe, ModelIdentifier)
{
    const test::FakeSysfs sys;
    // The tree is still empty here, so this covers the missing product_name file.
    EXPECT_EQ(hardware::modelIdentifier(sys.root()), u"unknown"_s);
    // QByteArrayLiteral keeps the bytes after the embedded NUL, where a plain char pointer would
    // end at it. The expected name stops before the newline and the NUL.
    ASSERT_TRUE(sys.write(u"class/dmi/id/product_name"_s, QByteArrayLiteral("ThinkPad X13 Gen 2\n\0junk")));
    EXPECT_EQ(hardware::modelIdentifier(sys.root()), u"ThinkPad X13 Gen 2"_s);
    // A file holding only white space counts as no name at all.
    ASSERT_TRUE(sys.write(u"class/dmi/id/product_name"_s, " \n"));
    EXPECT_EQ(hardware::modelIdentifier(sys.root()), u"unknown"_s);
}

TEST(HardwareProbe, AccelerometerFromIioOrEvdev)
{
    // For IIO the name of the file decides, not its content: in_accel_x_en holds 0 and still
    // counts. For evdev the content is a hexadecimal bit mask: 40 is 0x40, or bit 6, while 0 1
    // sets only bit 0 of the lowest word. Text that is not a number means no accelerometer.
    const struct {
        const char* file;
        QByteArray content;
        bool accelerometer;
    } cases[] = {
        {"bus/iio/devices/iio:device0/in_accel_x_raw", "12", true},
        {"bus/iio/devices/iio:device1/scan_elements/in_accel_x_en", "0", true},
        {"bus/iio/devices/iio:device2/in_illuminance_raw", "300", false}, // a light sensor
        {"class/input/event4/device/properties", "40", true}, // INPUT_PROP_ACCELEROMETER
        {"class/input/event5/device/properties", "0 1", false}, // a touchpad's pointer bit
        {"class/input/event6/device/properties", "zz", false},
    };
    // Each case gets a fresh tree, so a sensor file from one case can't satisfy the next.
    for (const auto& c : cases) {
        const test::FakeSysfs sys;
        ASSERT_TRUE(sys.write(QString::fromLatin1(c.file), c.content));
        EXPECT_EQ(hardware::hasAccelerometer(sys.root()), c.accelerometer) << c.file;
    }
    EXPECT_FALSE(hardware::hasAccelerometer(test::FakeSysfs().root()));
}

TEST(HardwareProbe, OneInternalBatteryTest)
{
    const struct {
        QByteArray type, scope, present;
        bool internal;
    } cases[] = {
        {"Battery", {}, {}, true},        {"Battery", "System", "1", true},
        {"Battery", "Unknown", {}, true}, {"Battery", "Device", {}, false}, // a mouse or a headset
        {"Battery", {}, "0", false}, // the bay is empty
        {"Mains", {}, {}, false},         {{}, {}, {}, false},
    };
    for (const auto& c : cases) {
        const test::FakeSysfs sys;
        const QString supply = sys.root() + u"/class/power_supply/BAT0"_s;
        // The directory is made by hand because the last case writes no files, yet the supply must
        // still exist for the scan to meet it.
        QDir().mkpath(supply);
        for (const auto& [name, value] :
             {std::pair{"type", c.type}, std::pair{"scope", c.scope}, std::pair{"present", c.present}}) {
            // An empty value stands for a file that is absent, not for a file that is empty. A
            // battery without scope or present therefore still counts as internal.
            if (!value.isEmpty()) {
                ASSERT_TRUE(sys.write(u"class/power_supply/BAT0/"_s + QString::fromLatin1(name), value + '\n'));
            }
        }
        EXPECT_EQ(hardware::isInternalBattery(supply), c.internal) << c.type.constData() << '/' << c.scope.constData();
        // With a single supply in the tree, the scan from the root must agree with the direct
        // check of its directory.
        EXPECT_EQ(hardware::hasInternalBattery(sys.root()), c.internal);
    }
}
