#pragma once

#include "helper/AccelerometerReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::helper {

// Recordings for replays, tests and benchmarks: a device lying still (gravity on z plus a little
// deterministic noise) with sharp knocks at the given sample indices.
struct KnockFixture {
    int sampleCount = 600;
    std::vector<int> knockAt{300}; // sample indices of the knocks
    double knockG = 0.6; // the knock's jolt on z, in g
    double noiseG = 0.002; // peak noise on every axis, in g
    std::uint32_t seed = 1;
};

std::vector<AccelSample> knockSamples(const KnockFixture& fixture);
// Text lines "x y z".
std::string knockReplayText(const KnockFixture& fixture);
// Raw 18-byte reports (16.16 fixed point, little-endian, at offset 6).
std::vector<std::uint8_t> knockReplayReports(const KnockFixture& fixture);
// One raw report for the given sample.
void encodeSensorReport(const AccelSample& sample, std::uint8_t* report18);

} // namespace tolvane::helper
