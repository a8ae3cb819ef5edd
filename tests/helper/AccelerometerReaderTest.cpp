/*
 * Drives the accelerometer reader with made-up knocks, from raw report bytes to the slap callback.
 * Reports and replayed recordings end in the same reader, which first applies the amplitude and
 * peak rule and then the cool-down before it calls back. Tests that feed samples themselves also
 * pass the times, so gaps are exact, and a reader used again needs a later start. The captured log
 * shows knocks that were accepted but never reached the callback.
 */
#include "helper/AccelerometerReader.h"
#include "HelperTestUtil.h"
#include "helper/AccelerometerSources.h"
#include "helper/KnockFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace tolvane::helper;
using tolvane::helper::test::LogCapture;

namespace {

// PEAK is the default source because acceptance depends on it: a strong candidate carrying three
// other sources is still refused below.
KnockCandidate candidate(double amplitude, double peakDeviation, std::vector<std::string> sources = {"PEAK"})
{
    KnockCandidate event;
    event.amplitude = amplitude;
    event.peakDeviation = peakDeviation;
    event.sources = std::move(sources);
    return event;
}

// Feeds a recording at 64 Hz (exact sample times) starting at `start`; returns the slap amplitudes.
std::vector<double> replay(AccelerometerReader& reader, const KnockFixture& fixture, double start = 1000.0)
{
    std::vector<double> slaps;
    reader.setOnSlap([&](double amplitude) { slaps.push_back(amplitude); });
    const auto samples = knockSamples(fixture);
    for (size_t i = 0; i < samples.size(); ++i)
        reader.process(samples[i].x, samples[i].y, samples[i].z, start + static_cast<double>(i) / 64.0);
    // The callback holds a reference to the local vector, so it must be removed before returning;
    // a later slap would otherwise write to a dead object.
    reader.setOnSlap(nullptr);
    return slaps;
}

} // namespace

// Axes are little-endian signed 32-bit values in steps of 1/65536, with x from byte 6 and y from
// byte 10. For y, -0.5 × 65536 = -32768 is FFFF8000 in hex, stored as 00 80 FF FF.
TEST(SensorReport, DecodesFixedPointAxesAndDropsShortReports)
{
    std::uint8_t report[18] = {};
    encodeSensorReport({1.0, -0.5, 0.25}, report);
    // Raw x = 65536, y = -32768.
    EXPECT_EQ(report[6], 0x00);
    EXPECT_EQ(report[8], 0x01);
    EXPECT_EQ(report[10], 0x00);
    EXPECT_EQ(report[11], 0x80);
    EXPECT_EQ(report[13], 0xFF);
    const auto sample = decodeSensorReport(report, 18);
    ASSERT_TRUE(sample);
    // Exact comparison works because 1.0, -0.5 and 0.25 are whole multiples of 1/65536.
    EXPECT_EQ(sample->x, 1.0);
    EXPECT_EQ(sample->y, -0.5);
    EXPECT_EQ(sample->z, 0.25);
    EXPECT_FALSE(decodeSensorReport(report, 17));

    AccelerometerReader reader;
    EXPECT_FALSE(reader.handleReport(report, 17, 1.0));
    EXPECT_EQ(reader.reportCount(), 0);
    EXPECT_TRUE(reader.handleReport(report, 18, 1.0));
    EXPECT_EQ(reader.reportCount(), 1);
}

TEST(AccelerometerReader, AcceptanceRule)
{
    struct Case {
        double minAmplitude;
        KnockCandidate event;
        bool accepted;
    };
    // Both limits include their own value: at a minimum of 0.3 an amplitude of 0.3 passes and 0.29
    // fails, and a peak deviation of 20.0 passes where 19.9 fails.
    const Case cases[] = {
        {0.05, candidate(0.09, 50), false}, // the floor is 0.1
        {0.05, candidate(0.1, 50), true},   {0.3, candidate(0.29, 50), false},
        {0.3, candidate(0.3, 50), true},    {0.18, candidate(0.5, 19.9), false},
        {0.18, candidate(0.5, 20.0), true}, {0.18, candidate(0.9, 500, {"STA/LTA", "CUSUM", "KURTOSIS"}), false},
    };
    LogCapture log;
    for (const auto& c : cases) {
        AccelerometerReader reader;
        reader.setMinAmplitude(c.minAmplitude);
        EXPECT_EQ(reader.accept(c.event), c.accepted)
            << c.minAmplitude << " " << c.event.amplitude << " " << c.event.peakDeviation;
    }
    // Three of the seven cases are accepted, and each acceptance logs one line.
    EXPECT_EQ(log.count("SLAP_DBG: ACCEPTED"), 3);
    AccelerometerReader reader;
    log.clear();
    reader.accept(candidate(0.5, 25.04, {"CUSUM", "PEAK"}));
    EXPECT_TRUE(log.has("SLAP_DBG: ACCEPTED amp=0.5000 peakDev=25.0 sources=CUSUM,PEAK"));
}

// The limit is inclusive: a gap equal to the cool-down, (196 - 100) / 64 = 1.5 s, lets the second
// knock through, and 1.75 s does not.
TEST(AccelerometerReader, CooldownBetweenKnocks)
{
    // Knocks 96 samples apart at 64 Hz are exactly 1.5 s apart.
    KnockFixture fixture;
    fixture.sampleCount = 400;
    fixture.knockAt = {100, 196};
    {
        AccelerometerReader reader;
        reader.setCooldown(1.5);
        EXPECT_EQ(replay(reader, fixture).size(), 2u);
    }
    {
        AccelerometerReader reader;
        reader.setCooldown(1.5 + 0.25); // also past the second knock's rebound
        LogCapture log;
        EXPECT_EQ(replay(reader, fixture).size(), 1u);
        // The second knock was accepted, then dropped by the cool-down.
        EXPECT_GE(log.count("SLAP_DBG: ACCEPTED"), 2);
    }
    {
        // The default cool-down lets the first knock of a recording through and drops its rebound.
        AccelerometerReader reader;
        KnockFixture one;
        const auto slaps = replay(reader, one);
        ASSERT_EQ(slaps.size(), 1u);
        EXPECT_NEAR(slaps[0], 0.57, 0.01);
    }
}

TEST(AccelerometerReader, FreshDetectorNeedsFiftySamplesBeforeAKnockCounts)
{
    AccelerometerReader reader;
    KnockFixture warm;
    warm.knockAt = {};
    // A recording without knocks warms up the first detector, so the silence after the swap comes
    // from the new one being cold.
    replay(reader, warm);
    reader.replaceDetector();
    KnockFixture early;
    early.sampleCount = 200;
    early.knockAt = {30};
    EXPECT_TRUE(replay(reader, early, 2000.0).empty());
    // The cool-down clock was not reset, and the detector works again once warmed up.
    early.knockAt = {120};
    // Swapped again so this run also starts cold; sample 120 lies past the first fifty, sample 30
    // did not.
    reader.replaceDetector();
    EXPECT_EQ(replay(reader, early, 3000.0).size(), 1u);
}

TEST(ReplaySource, RawReportsAndTextRecordings)
{
    char folder[] = "/tmp/tolvane-replay-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    const std::string base = folder;
    KnockFixture fixture;
    auto bytes = knockReplayReports(fixture);
    bytes.resize(bytes.size() + 10); // a trailing short report is dropped
    std::ofstream(base + "/knock.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(base + "/knock.txt") << knockReplayText(fixture);
    // The second line has two numbers instead of three, and the error must name that line.
    std::ofstream(base + "/bad.txt") << "0 0 1\n0 0\n";
    std::ofstream(base + "/nan.txt") << "0 0 nan\n";

    std::string error;
    for (const char* name : {"/knock.bin", "/knock.txt"}) {
        auto source = ReplaySource::open(base + name, 100, false, &error);
        ASSERT_TRUE(source) << error;
        AccelerometerReader reader;
        int slaps = 0;
        reader.setOnSlap([&](double) { ++slaps; });
        while (source->pump(reader)) {}
        EXPECT_EQ(slaps, 1) << name;
        // Character 7 is the first letter of the extension. Text samples do not pass through
        // handleReport, so the report count stays 0 for them.
        EXPECT_EQ(reader.reportCount(), name[7] == 'b' ? fixture.sampleCount : 0) << name;
    }
    EXPECT_FALSE(ReplaySource::open(base + "/bad.txt", 100, false, &error));
    EXPECT_NE(error.find("bad.txt:2"), std::string::npos) << error;
    EXPECT_FALSE(ReplaySource::open(base + "/nan.txt", 100, false, &error));
    EXPECT_FALSE(ReplaySource::open(base + "/missing.txt", 100, false, &error));
    // rmdir only removes an empty folder, so the files go first.
    for (const char* name : {"/knock.bin", "/knock.txt", "/bad.txt", "/nan.txt"})
        ::unlink((base + name).c_str());
    ::rmdir(folder);
}
