/*
 * Drives the knock detector sample by sample with explicit times and checks both the events it
 * returns and its internal state. Many tests go through a feeder that works backwards from the
 * wanted filter output to the raw input, so thresholds can be hit directly. Others use generated
 * knock recordings, one of them compared against a plain median calculation. Detector state builds
 * up from sample to sample, so each case starts with a new detector and feeds rising times.
 */
#include "helper/KnockDetector.h"
#include "helper/KnockFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tolvane::helper;

namespace {

// Feeds samples along x whose high-pass outputs are exactly `magnitudes` (the first sample primes).
class MagnitudeFeeder {
public:
    explicit MagnitudeFeeder(KnockDetector& detector) : m_detector(detector) { m_detector.process(0, 0, 0, 0.0); }
    std::optional<KnockCandidate> feed(double h, double time)
    {
        // Inverts the high-pass step, out = alpha * (previousOut + raw - previousRaw). With alpha
        // 0.95 and a previous output of 0.5, asking for -0.5 moves raw by -0.526 - 0.5 = -1.026,
        // and the filter gives 0.95 * (0.5 - 1.026) = -0.5.
        m_raw += h / KnockDetector::hpAlpha - m_previous;
        m_previous = h;
        return m_detector.process(m_raw, 0, 0, time);
    }

private:
    KnockDetector& m_detector;
    double m_raw = 0;
    double m_previous = 0;
};

} // namespace

TEST(KnockRing, HoldsValuesOldestFirstAndWraps)
{
    KnockRing ring(3);
    EXPECT_EQ(ring.count(), 0);
    EXPECT_TRUE(ring.orderedValues().empty());
    ring.push(1);
    ring.push(2);
    EXPECT_EQ(ring.orderedValues(), (std::vector<double>{1, 2}));
    ring.push(3);
    EXPECT_TRUE(ring.filled);
    // The third push fills the ring and wraps the write position to 0, so the next push overwrites
    // the oldest value, 1.
    EXPECT_EQ(ring.position, 0);
    ring.push(4);
    EXPECT_EQ(ring.count(), 3);
    EXPECT_EQ(ring.orderedValues(), (std::vector<double>{2, 3, 4}));
}

TEST(KnockDetector, FirstSampleOnlyPrimesTheFilter)
{
    KnockDetector detector;
    EXPECT_FALSE(detector.process(0.1, 0.2, 1.0, 5.0));
    EXPECT_EQ(detector.sampleCount(), 1);
    EXPECT_TRUE(detector.hpReady());
    EXPECT_EQ(detector.hpPrevRaw(), (std::array<double, 3>{0.1, 0.2, 1.0}));
    EXPECT_EQ(detector.hpPrevOut(), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(detector.sta(), (std::array<double, 3>{0, 0, 0}));
    // The long-term average starts just above zero, which keeps a ratio with it as divisor finite.
    EXPECT_EQ(detector.lta(), (std::array<double, 3>{1e-10, 1e-10, 1e-10}));
    EXPECT_EQ(detector.lastMotionTime(), 0);
    EXPECT_EQ(detector.kurtDec(), 0);
}

TEST(KnockDetector, SecondSampleIsHighPassedDifference)
{
    KnockDetector detector;
    detector.process(0.1, 0.2, 1.0, 1.0);
    detector.process(0.3, 0.1, 1.5, 1.01);
    const auto h = detector.hpPrevOut();
    EXPECT_DOUBLE_EQ(h[0], 0.95 * (0.3 - 0.1));
    EXPECT_DOUBLE_EQ(h[1], 0.95 * (0.1 - 0.2));
    EXPECT_DOUBLE_EQ(h[2], 0.95 * (1.5 - 1.0));
}

TEST(KnockDetector, FirstSmallMagnitudeTriggersOnlyTheBands)
{
    KnockDetector detector;
    MagnitudeFeeder feeder(detector);
    const auto event = feeder.feed(0.001, 1.0);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->sources, (std::vector<std::string>{"STA/LTA"}));
    EXPECT_EQ(event->peakDeviation, 0);
    EXPECT_NEAR(event->amplitude, 0.001, 1e-12);
    // Without earlier motion there is no age to report, and the largest double stands for "long
    // ago".
    EXPECT_EQ(event->previousMotionAge, std::numeric_limits<double>::max());
    EXPECT_EQ(event->preImpactRMS, 0);

    KnockDetector still;
    MagnitudeFeeder stillFeeder(still);
    EXPECT_FALSE(stillFeeder.feed(0.0, 1.0));
}

TEST(KnockDetector, EventsAreMoreThanTenMillisecondsApart)
{
    // (0.0101 + 0.01) - 0.0101 is exactly 0.01 in doubles.
    const double first = 0.0101;
    // The limit is strict: a gap of exactly 10 ms is still dropped, one of 10.1 ms passes. Each
    // gap gets its own detector, so the first pair can't influence the second.
    for (const auto& [secondTime, expectEvent] : {std::pair{first + 0.01, false}, std::pair{first + 0.0101, true}}) {
        KnockDetector detector;
        MagnitudeFeeder feeder(detector);
        ASSERT_TRUE(feeder.feed(0.5, first));
        // A large magnitude makes CUSUM vote on every sample.
        const auto second = feeder.feed(-0.5, secondTime);
        EXPECT_EQ(second.has_value(), expectEvent) << secondTime;
        if (second) {
            EXPECT_TRUE(second->hasSource("CUSUM"));
        }
    }
}

TEST(KnockDetector, ZeroMadGivesHugePeakDeviation)
{
    KnockDetector detector;
    MagnitudeFeeder feeder(detector);
    double t = 1;
    // Sixty zeros make both the median and the median deviation 0, and one 0.003 among them
    // doesn't change that. Only the tiny 1e-30 is left as divisor, so the result is about 3e27.
    for (int i = 0; i < 60; ++i)
        feeder.feed(0, t += 0.01);
    const auto event = feeder.feed(0.003, t += 0.01);
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->hasSource("PEAK"));
    EXPECT_GT(event->peakDeviation, 1e20);
}

TEST(KnockDetector, PeakTestMatchesSortedMedianAndMad)
{
    // The straightforward definition: sort, take the element at n/2; the same for the deviations.
    auto reference = [](std::vector<double> values, double mag) {
        std::sort(values.begin(), values.end());
        // For an even count this is the upper of the two middle values, not their mean; the
        // detector has to pick the same one.
        const double median = values[values.size() / 2];
        for (double& v : values)
            v = std::fabs(v - median);
        std::sort(values.begin(), values.end());
        const double mad = values[values.size() / 2];
        // 1.4826 scales the median deviation to a standard deviation for normally distributed
        // data; 1e-30 prevents division by zero.
        return std::fabs(mag - median) / (1.4826 * mad + 1e-30);
    };
    KnockFixture fixture;
    fixture.sampleCount = 900;
    fixture.knockAt = {100, 400, 401, 700};
    fixture.noiseG = 0.004;
    auto samples = knockSamples(fixture);
    // Repeated values make ties in the window and among the deviations.
    for (size_t i = 500; i < 650; ++i)
        samples[i] = samples[500 + i % 3];
    KnockDetector detector;
    int checked = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        detector.process(samples[i].x, samples[i].y, samples[i].z, 1000 + i / 100.0);
        const auto window = detector.peakBuf().orderedValues();
        if (window.size() < 50)
            continue;
        // The newest value is already in the window, so a sample counts towards the median it is
        // measured against.
        const double mag = window.back();
        // Exact equality is intended: a faster way of finding the median must still yield the
        // identical double.
        EXPECT_EQ(detector.lastPeakDeviation(), reference(window, mag)) << i;
        ++checked;
    }
    // Makes sure the comparison really ran: of 900 samples only about the first 50 are skipped.
    EXPECT_GT(checked, 800);
}

TEST(KnockDetector, ActiveStretchOpensAboveAndClosesBelowItsLevels)
{
    KnockDetector detector;
    MagnitudeFeeder feeder(detector);
    feeder.feed(0.1, 1.0);
    EXPECT_EQ(detector.activeStartTime(), 1.0);
    feeder.feed(0.06, 1.1); // between 0.04 and 0.085: stays open
    feeder.feed(0.04, 1.2);
    EXPECT_EQ(detector.activeStartTime(), 1.0);
    // Two levels give hysteresis. 0.04 still keeps the stretch open and 0.039 closes it; after
    // that 0.06 is too weak to open a new one, though it still counts as motion.
    feeder.feed(0.039, 1.3);
    EXPECT_FALSE(detector.activeStartTime());
    feeder.feed(0.06, 1.4); // does not reopen
    EXPECT_FALSE(detector.activeStartTime());
    EXPECT_EQ(detector.lastMotionTime(), 1.4);
}

TEST(KnockDetector, KurtosisRunsFromTheFiftiethValueThenEveryTenth)
{
    KnockDetector detector;
    MagnitudeFeeder feeder(detector);
    double t = 1;
    for (int i = 1; i <= 49; ++i)
        feeder.feed(0.001 * (i % 3), t += 0.01);
    // The counter rises with each value and returns to 0 when kurtosis is computed: first at the
    // 50th value, then after every 10 more. The priming sample isn't counted.
    EXPECT_EQ(detector.kurtDec(), 49);
    feeder.feed(0.001, t += 0.01);
    EXPECT_EQ(detector.kurtDec(), 0);
    for (int i = 0; i < 9; ++i)
        feeder.feed(0.001, t += 0.01);
    EXPECT_EQ(detector.kurtDec(), 9);
    feeder.feed(0.001, t += 0.01);
    EXPECT_EQ(detector.kurtDec(), 0);
}

TEST(KnockDetector, KnockRecordingGivesOneStrongPeak)
{
    KnockFixture fixture;
    KnockDetector detector;
    const auto samples = knockSamples(fixture);
    std::vector<KnockCandidate> strong;
    for (size_t i = 0; i < samples.size(); ++i) {
        // Samples are 1/64 s apart. The filter keeps events with a clear peak and at least 0.18,
        // the minimum amplitude the daemon reports by default.
        if (auto event = detector.process(samples[i].x, samples[i].y, samples[i].z, 1000.0 + i / 64.0);
            event && event->hasSource("PEAK") && event->peakDeviation >= 20 && event->amplitude >= 0.18)
            strong.push_back(*event);
    }
    // The jolt, and its rebound one sample later (which the reader's cool-down drops).
    ASSERT_GE(strong.size(), 1u);
    ASSERT_LE(strong.size(), 2u);
    EXPECT_EQ(strong[0].time, 1000.0 + fixture.knockAt[0] / 64.0);
    // A sudden jump passes the high-pass filter multiplied by 0.95, so the reported amplitude is
    // slightly below the jolt itself.
    EXPECT_NEAR(strong[0].amplitude, 0.95 * fixture.knockG, 0.01);
    if (strong.size() == 2) {
        EXPECT_EQ(strong[1].time, 1000.0 + (fixture.knockAt[0] + 1) / 64.0);
    }
}
