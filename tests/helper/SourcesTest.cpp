/*
 * Tests how accelerometer data is decoded from Linux IIO devices, first on single values and scan
 * layouts, then end to end. The end-to-end test builds a folder tree that looks like the sysfs and
 * device files of a sensor, fills the device file with a generated knock and lets the source pump
 * it into a reader. It also checks which settings the source writes when it opens and when it is
 * destroyed.
 */
#include "HelperTestUtil.h"
#include "helper/AccelerometerSources.h"
#include "helper/KnockFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sys/stat.h>

using namespace tolvane::helper;

namespace {

void writeFile(const std::string& path, const std::string& text)
{
    std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str());
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the first line without its line break, so a value compares equal whether or not it was
// written with one.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

} // namespace

TEST(IioAccelerometer, ParsesChannelTypesAndLaysOutScans)
{
    IioAccelerometerSource::Channel c;
    ASSERT_TRUE(IioAccelerometerSource::parseChannelType("be:s12/16>>4", &c));
    EXPECT_TRUE(c.bigEndian);
    EXPECT_TRUE(c.isSigned);
    EXPECT_EQ(c.bits, 12);
    EXPECT_EQ(c.storageBytes, 2);
    EXPECT_EQ(c.shift, 4);
    // Three rejections: 17 bits don't fit into 16 of storage, "xx" is no byte order, and 24 bits
    // is not an accepted storage size.
    EXPECT_FALSE(IioAccelerometerSource::parseChannelType("le:s17/16>>0", &c));
    EXPECT_FALSE(IioAccelerometerSource::parseChannelType("xx:s16/16>>0", &c));
    EXPECT_FALSE(IioAccelerometerSource::parseChannelType("le:s16/24>>0", &c));

    // -5 as a 12-bit value shifted left by 4, big-endian: 0xFFB0.
    const std::uint8_t be[2] = {0xFF, 0xB0};
    // Shifting 0xFFB0 right by 4 leaves 0xFFB, or 4091. Its top bit of 12 is set, so the value is
    // 4091 - 4096 = -5.
    EXPECT_EQ(IioAccelerometerSource::readChannel(be, c), -5);
    IioAccelerometerSource::Channel u;
    ASSERT_TRUE(IioAccelerometerSource::parseChannelType("le:u16/16>>0", &u));
    const std::uint8_t le[2] = {0x34, 0x92};
    // The top bit is set here as well, but the channel is unsigned, so the value must stay
    // positive.
    EXPECT_EQ(IioAccelerometerSource::readChannel(le, u), 0x9234);

    IioAccelerometerSource::Channel x, y, z, ts;
    for (auto* ch : {&x, &y, &z})
        IioAccelerometerSource::parseChannelType("le:s16/16>>0", ch);
    IioAccelerometerSource::parseChannelType("le:s64/64>>0", &ts);
    x.index = 0;
    y.index = 1;
    z.index = 2;
    ts.index = 3;
    // The channels are passed in reverse to show that index decides their order. Three 2-byte axes
    // end at byte 6, the 8-byte timestamp is aligned to 8, and the scan ends at 16.
    EXPECT_EQ(IioAccelerometerSource::layoutScan({&ts, &z, &y, &x}), 16);
    EXPECT_EQ(y.offset, 2);
    EXPECT_EQ(z.offset, 4);
    EXPECT_EQ(ts.offset, 8);
}

TEST(IioAccelerometer, ReadsTheBufferOfAFakeDevice)
{
    char folder[] = "/tmp/tolvane-iio-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    const std::string sys = std::string(folder) + "/sys";
    const std::string dev = std::string(folder) + "/dev";
    const std::string device = sys + "/bus/iio/devices/iio:device0";
    writeFile(device + "/name", "accel_3d\n");
    writeFile(device + "/in_accel_scale", "0.00980665\n"); // one unit is 0.001 g
    writeFile(device + "/sampling_frequency", "10\n");
    writeFile(device + "/sampling_frequency_available", "10 50 100 200 1600\n");
    writeFile(device + "/buffer/enable", "0");
    writeFile(device + "/buffer/length", "2");
    const char* axes[] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        const std::string prefix = device + "/scan_elements/in_accel_" + axes[a];
        writeFile(prefix + "_en", "0");
        writeFile(prefix + "_index", std::to_string(a) + "\n");
        writeFile(prefix + "_type", "le:s16/16>>0\n");
    }
    // The timestamp is already enabled, so it takes up space in each scan. A source that counted
    // only the axes would assume 6-byte scans and lose its place after the first one.
    writeFile(device + "/scan_elements/in_timestamp_en", "1\n");
    writeFile(device + "/scan_elements/in_timestamp_index", "3\n");
    writeFile(device + "/scan_elements/in_timestamp_type", "le:s64/64>>0\n");

    // The recording as 16-byte scans: x, y, z, padding, timestamp.
    std::string scans;
    for (const auto& s : knockSamples(KnockFixture{})) {
        char scan[16] = {};
        const double g[3] = {s.x, s.y, s.z};
        for (int a = 0; a < 3; ++a) {
            // Counts are thousandths of a g, matching the scale file: 1 g becomes 1000, or 0x03E8,
            // stored low byte first as E8 03.
            const auto raw = static_cast<std::int16_t>(std::lround(g[a] * 1000));
            scan[2 * a] = static_cast<char>(raw & 0xFF);
            scan[2 * a + 1] = static_cast<char>((raw >> 8) & 0xFF);
        }
        scans.append(scan, sizeof scan);
    }
    // An ordinary file stands in for the device, so reading comes to an end after the last scan.
    writeFile(dev + "/iio:device0", scans);

    auto source = IioAccelerometerSource::openFirst(sys, dev);
    ASSERT_TRUE(source);
    EXPECT_EQ(readFile(device + "/buffer/enable"), "1");
    // The device offered 10, 50, 100, 200 and 1600 and was set to 10; opening it must have
    // switched it to 200.
    EXPECT_EQ(readFile(device + "/sampling_frequency"), "200");
    EXPECT_EQ(readFile(device + "/scan_elements/in_accel_z_en"), "1");
    EXPECT_NE(source->description().find("accel_3d"), std::string::npos);

    AccelerometerReader reader;
    std::vector<double> slaps;
    reader.setOnSlap([&](double amplitude) { slaps.push_back(amplitude); });
    // Each call passes data on to the reader, and false after the end of the file ends the loop.
    // Slaps arrive through the callback during these calls.
    while (source->pump(reader)) {}
    ASSERT_EQ(slaps.size(), 1u);
    EXPECT_NEAR(slaps[0], 0.57, 0.01);
    // Destroying the source must turn the buffer off again, so this comes before the check and
    // before the folder is removed.
    source.reset();
    EXPECT_EQ(readFile(device + "/buffer/enable"), "0");
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

TEST(IioAccelerometer, NoDeviceMeansNoSource)
{
    // A missing device tree is an ordinary result, reported as an empty source.
    EXPECT_FALSE(openAccelerometer("/nonexistent/sys", "/nonexistent/dev"));
}
