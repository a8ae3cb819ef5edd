// Per-sample cost of the knock detector and of the reader around it. The sensor delivers up to 800
// samples a second (1.25 ms each); a sample should cost well under 2 µs.

#include "helper/AccelerometerReader.h"
#include "helper/KnockDetector.h"
#include "helper/KnockFixture.h"

#include <benchmark/benchmark.h>

using namespace tolvane::helper;

namespace {

// Two benchmarks replay the same recording of 8000 samples in a loop, with a clock that starts at
// 1000 s and moves on by 1/800 s per sample. One hands the values straight to
// KnockDetector::process; the other sends them through AccelerometerReader::handleReport as
// encoded reports, so the difference between the two is the reader's share. The recording is built
// on first use and shared, outside the timed loops.
const std::vector<AccelSample>& recording()
{
    static const std::vector<AccelSample> samples = [] {
        KnockFixture fixture;
        fixture.sampleCount = 8000;
        fixture.knockAt = {1000, 3000, 5000, 7000};
        return knockSamples(fixture);
    }();
    return samples;
}

void BM_KnockDetectorProcess(benchmark::State& state)
{
    const auto& samples = recording();
    KnockDetector detector;
    size_t i = 0;
    double time = 1000;
    for (auto _ : state) {
        const auto& s = samples[i];
        benchmark::DoNotOptimize(detector.process(s.x, s.y, s.z, time));
        // The clock keeps running when the index wraps, so after 8000 samples (10 s) the replay
        // continues as one stream instead of jumping back in time.
        time += 1.0 / 800.0;
        if (++i == samples.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KnockDetectorProcess);

void BM_AccelerometerReaderReport(benchmark::State& state)
{
    const auto& samples = recording();
    std::vector<std::uint8_t> reports(samples.size() * sensorReportSize);
    for (size_t i = 0; i < samples.size(); ++i)
        encodeSensorReport(samples[i], reports.data() + i * sensorReportSize);
    AccelerometerReader reader;
    int slaps = 0;
    reader.setOnSlap([&](double) { ++slaps; });
    size_t i = 0;
    double time = 1000;
    for (auto _ : state) {
        reader.handleReport(reports.data() + i * sensorReportSize, sensorReportSize, time);
        time += 1.0 / 800.0;
        if (++i == samples.size())
            i = 0;
    }
    benchmark::DoNotOptimize(slaps);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AccelerometerReaderReport);

} // namespace

BENCHMARK_MAIN();
