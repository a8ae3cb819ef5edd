#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::helper {

// A fixed-size ring of numbers; starts with `capacity` zeros that count as empty.
class KnockRing {
public:
    explicit KnockRing(int capacity);

    void push(double value);
    // Values held, oldest first.
    std::vector<double> orderedValues() const;
    int count() const { return filled ? capacity : position; }
    // The held values in storage order (the order does not matter to sums and sorts).
    const double* begin() const { return data.data(); }
    const double* end() const { return data.data() + count(); }

    std::vector<double> data;
    int position = 0;
    bool filled = false;
    const int capacity;
};

// One candidate impact event.
struct KnockCandidate {
    double time = 0;
    double amplitude = 0;
    double impulse = 0;
    double jerk = 0;
    double directionChange = 0;
    double peakDeviation = 0;
    double axisSpread = 0;
    double previousMotionAge = 0;
    double activeDuration = 0;
    double preImpactRMS = 0;
    std::vector<std::string> sources;

    bool hasSource(const std::string& name) const;
};

// Turns three-axis acceleration samples into candidate impact events. Four tests vote on every sample:
// STA/LTA in three bands, a two-sided CUSUM, kurtosis over 100 magnitudes and a robust peak test over
// 200. Windows are counted in samples; times are seconds since 1970 supplied with each sample.
// Not thread-safe; replaced, never reset in place.
class KnockDetector {
public:
    KnockDetector();

    std::optional<KnockCandidate> process(double x, double y, double z, double time);

    // Read-only views of the state, for tests.
    long long sampleCount() const { return m_sampleCount; }
    bool hpReady() const { return m_hpReady; }
    const std::array<double, 3>& hpPrevRaw() const { return m_hpPrevRaw; }
    const std::array<double, 3>& hpPrevOut() const { return m_hpPrevOut; }
    const std::array<double, 3>& sta() const { return m_sta; }
    const std::array<double, 3>& lta() const { return m_lta; }
    double cusumMu() const { return m_cusumMu; }
    double lastMotionTime() const { return m_lastMotionTime; }
    double lastEventTime() const { return m_lastEventTime; }
    std::optional<double> activeStartTime() const { return m_activeStartTime; }
    int kurtDec() const { return m_kurtDec; }
    const KnockRing& peakBuf() const { return m_peakBuf; }
    // The peak test's score on the latest sample (0 while the window holds fewer than 50 values).
    double lastPeakDeviation() const { return m_lastPeakDeviation; }

    static constexpr int fs = 100; // nominal sample rate; no computation reads it
    static constexpr double hpAlpha = 0.95;
    static constexpr std::array<int, 3> staN{3, 15, 50};
    static constexpr std::array<int, 3> ltaN{100, 500, 2000};
    static constexpr std::array<double, 3> staLTAOn{3.0, 2.5, 2.0};
    static constexpr std::array<double, 3> staLTAOff{1.5, 1.3, 1.2};
    static constexpr double cusumK = 0.0005;
    static constexpr double cusumH = 0.01;

private:
    void pushPeak(double mag);
    double peakDeviationOf(double mag) const;
    bool kurtosisAbove(double limit) const;

    long long m_sampleCount = 0;
    std::array<double, 3> m_hpPrevRaw{0, 0, 0};
    std::array<double, 3> m_hpPrevOut{0, 0, 0};
    bool m_hpReady = false;
    std::array<double, 3> m_sta{0, 0, 0};
    std::array<double, 3> m_lta{1e-10, 1e-10, 1e-10};
    std::array<bool, 3> m_staLTAActive{false, false, false};
    double m_cusumPos = 0;
    double m_cusumNeg = 0;
    double m_cusumMu = 0;
    KnockRing m_kurtBuf{100};
    int m_kurtDec = 0;
    KnockRing m_peakBuf{200};
    KnockRing m_quietBuf{80};
    double m_previousMag = 0;
    std::array<double, 3> m_previousVector{0, 0, 0};
    double m_lastMotionTime = 0;
    double m_lastEventTime = 0;
    std::optional<double> m_activeStartTime;
    double m_lastPeakDeviation = 0;
    // The values of m_peakBuf kept in ascending order, so the peak test needs no sorting.
    std::array<double, 200> m_peakSorted{};
};

} // namespace tolvane::helper
