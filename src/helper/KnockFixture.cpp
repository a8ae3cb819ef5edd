/*
 * Builds repeatable accelerometer recordings from a fixture's settings. The text and binary
 * writers both encode the output of knockSamples(), so the same fixture gives the same recording
 * in either format, apart from rounding.
 */
#include "helper/KnockFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tolvane::helper {

std::vector<AccelSample> knockSamples(const KnockFixture& fixture)
{
    std::vector<AccelSample> samples;
    samples.reserve(static_cast<size_t>(fixture.sampleCount));
    // Xorshift never leaves a state of zero, so a zero seed is replaced by 1.
    std::uint32_t state = fixture.seed ? fixture.seed : 1;
    auto noise = [&] {
        // xorshift32: the same recording on every machine.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (static_cast<double>(state) / 4294967295.0 * 2.0 - 1.0) * fixture.noiseG;
    };
    for (int i = 0; i < fixture.sampleCount; ++i) {
        // Braces evaluate left to right, which fixes the order of the three noise draws and so
        // keeps the recording reproducible.
        AccelSample s{noise(), noise(), 1.0 + noise()};
        for (int at : fixture.knockAt) {
            // A knock: a jolt, a rebound half as strong the other way, then still again.
            if (i == at)
                s.z += fixture.knockG;
            else if (i == at + 1)
                s.z -= fixture.knockG / 2;
        }
        samples.push_back(s);
    }
    return samples;
}

std::string knockReplayText(const KnockFixture& fixture)
{
    std::string text = "# x y z in g\n";
    char line[96];
    for (const auto& s : knockSamples(fixture)) {
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", s.x, s.y, s.z);
        text += line;
    }
    return text;
}

void encodeSensorReport(const AccelSample& sample, std::uint8_t* report)
{
    std::fill(report, report + sensorReportSize, std::uint8_t{0});
    const double axes[3] = {sample.x, sample.y, sample.z};
    for (int a = 0; a < 3; ++a) {
        // Passing through a signed integer gives negative values their two's complement form: 1.0
        // becomes the bytes 00 00 01 00, and -1.0 becomes 00 00 FF FF.
        const auto raw = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(axes[a] * 65536.0)));
        for (int b = 0; b < 4; ++b)
            report[6 + 4 * a + b] = static_cast<std::uint8_t>(raw >> (8 * b));
    }
}

std::vector<std::uint8_t> knockReplayReports(const KnockFixture& fixture)
{
    const auto samples = knockSamples(fixture);
    std::vector<std::uint8_t> bytes(samples.size() * sensorReportSize);
    for (size_t i = 0; i < samples.size(); ++i)
        encodeSensorReport(samples[i], bytes.data() + i * sensorReportSize);
    return bytes;
}

} // namespace tolvane::helper
