/*
 * Strips gravity from each acceleration sample, reduces the rest to one magnitude and lets four
 * tests vote on it; a sample with a vote becomes a candidate when more than 10 ms have passed
 * since the last candidate. process() drives all of this and needs samples in time order, because
 * the filter, running averages, rings and timers carry over between calls. Values describing the
 * time before the knock are taken before the state is updated with the current sample. The peak
 * test keeps its window twice, as a ring for age and as a sorted array for ranks, and both must
 * change together.
 */
#include "helper/KnockDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvane::helper {

namespace {

double norm(const std::array<double, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void addVote(std::vector<std::string>& votes, const char* name)
{
    // One test can fire several times on a sample, for example in two STA/LTA bands, but its name
    // is listed once.
    if (std::find(votes.begin(), votes.end(), name) == votes.end())
        votes.emplace_back(name);
}

} // namespace

KnockRing::KnockRing(int capacity_) : data(static_cast<size_t>(capacity_), 0.0), capacity(capacity_) {}

void KnockRing::push(double value)
{
    data[static_cast<size_t>(position)] = value;
    ++position;
    // After the wrap, position is both the next slot to write and the oldest value, which
    // pushPeak() and orderedValues() rely on.
    if (position == capacity) {
        position = 0;
        filled = true;
    }
}

std::vector<double> KnockRing::orderedValues() const
{
    if (!filled)
        return {data.begin(), data.begin() + position};
    std::vector<double> values(data.begin() + position, data.end());
    values.insert(values.end(), data.begin(), data.begin() + position);
    return values;
}

bool KnockCandidate::hasSource(const std::string& name) const
{
    return std::find(sources.begin(), sources.end(), name) != sources.end();
}

KnockDetector::KnockDetector() = default;

namespace {
// Ascending, with NaN after every number, so the order stays total whatever the input.
bool ascending(double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); }
} // namespace

void KnockDetector::pushPeak(double mag)
{
    double* sorted = m_peakSorted.data();
    int n = m_peakBuf.count();
    if (m_peakBuf.filled) {
        // The value about to be overwritten leaves the sorted copy.
        const double old = m_peakBuf.data[static_cast<size_t>(m_peakBuf.position)];
        // The old value is certain to be in the sorted copy, so the search lands on an equal
        // element and removing it closes the gap. This must happen before the ring is pushed,
        // which overwrites the old value.
        double* at = std::lower_bound(sorted, sorted + n, old, ascending);
        std::copy(at + 1, sorted + n, at);
        --n;
    }
    // At most 199 values remain here, so shifting the tail up by one stays inside the 200-element
    // array.
    double* at = std::upper_bound(sorted, sorted + n, mag, ascending);
    std::copy_backward(at, sorted + n, sorted + n + 1);
    *at = mag;
    m_peakBuf.push(mag);
}

double KnockDetector::peakDeviationOf(double mag) const
{
    // median = the element at index n/2 of the sorted window; MAD = the element at index n/2 of the sorted
    // absolute deviations, found by walking outwards from the median (both sides grow in deviation).
    const int n = m_peakBuf.count();
    const int k = n / 2;
    const double* sorted = m_peakSorted.data();
    const double median = sorted[k];
    int left = k;
    int right = k + 1;
    double mad = 0;
    // Takes the k+1 smallest deviations in order, so the last one taken is the MAD. For 1, 2, 3,
    // 4, 10 the median is 3, the deviations taken are 0, 1, 1, and the MAD is 1.
    for (int taken = 0; taken <= k; ++taken) {
        const double fromLeft = left >= 0 ? median - sorted[left] : std::numeric_limits<double>::infinity();
        const double fromRight = right < n ? sorted[right] - median : std::numeric_limits<double>::infinity();
        if (fromLeft <= fromRight) {
            mad = fromLeft;
            --left;
        } else {
            mad = fromRight;
            ++right;
        }
    }
    // The factor 1.4826 makes the MAD comparable to a standard deviation for normally distributed
    // data. With a median of 3 and a MAD of 1, a magnitude of 10 scores 7 / 1.4826, about 4.7. The
    // tiny term avoids dividing by zero when more than half the window is equal.
    return std::fabs(mag - median) / (1.4826 * mad + 1e-30);
}

bool KnockDetector::kurtosisAbove(double limit) const
{
    const int n = m_kurtBuf.count();
    double sum = 0;
    for (double v : m_kurtBuf)
        sum += v;
    const double mean = sum / n;
    double m2 = 0;
    double m4 = 0;
    for (double v : m_kurtBuf) {
        const double d = v - mean;
        const double d2 = d * d;
        m2 += d2;
        m4 += d2 * d2;
    }
    const double variance = m2 / n;
    // This is plain kurtosis, where a normal distribution gives 3, not 0. A window of equal values
    // gives 0 instead of 0/0, thanks to the tiny term.
    const double kurtosis = (m4 / n) / (variance * variance + 1e-30);
    return kurtosis > limit;
}

std::optional<KnockCandidate> KnockDetector::process(double x, double y, double z, double time)
{
    ++m_sampleCount;
    const std::array<double, 3> raw{x, y, z};

    // Warm-up: the first sample only primes the high-pass filter.
    if (!m_hpReady) {
        m_hpPrevRaw = raw;
        m_hpReady = true;
        return std::nullopt;
    }

    // High-pass filter.
    std::array<double, 3> h{};
    // A constant input such as gravity fades by 5% per sample: a lasting step of 1 g gives 0.95,
    // then 0.9025, and so on towards 0.
    for (size_t a = 0; a < 3; ++a)
        h[a] = hpAlpha * (m_hpPrevOut[a] + raw[a] - m_hpPrevRaw[a]);
    m_hpPrevRaw = raw;
    m_hpPrevOut = h;

    // Magnitude and change.
    const double mag = norm(h);
    const std::array<double, 3> delta{h[0] - m_previousVector[0], h[1] - m_previousVector[1],
                                      h[2] - m_previousVector[2]};
    const double jerk = norm(delta);
    const double prevNorm = norm(m_previousVector);

    double directionChange = 0;
    // The result is 0 for the same direction, 1 for a right angle and 2 for a reversal. Vectors of
    // 0.02 or less have no dependable direction, so the relative jerk, capped at 1.25, stands in.
    if (mag > 0.02 && prevNorm > 0.02) {
        const double dot = h[0] * m_previousVector[0] + h[1] * m_previousVector[1] + h[2] * m_previousVector[2];
        const double cosine = dot / (mag * prevNorm);
        directionChange = std::clamp(1.0 - cosine, 0.0, 2.0);
    } else {
        directionChange = std::min(jerk / (mag > 0.0001 ? mag : 0.0001), 1.25);
    }

    const double impulse = std::fabs(mag - m_previousMag);

    // Pre-impact level over the quiet window (the current sample is not in it yet).
    double preImpactRMS = 0;
    if (const int n = m_quietBuf.count(); n > 0) {
        double sumSquares = 0;
        for (double v : m_quietBuf)
            sumSquares += v * v;
        preImpactRMS = std::sqrt(sumSquares / n);
    }

    m_previousMag = mag;
    m_previousVector = h;

    // Motion age.
    const double previousMotionAge = m_lastMotionTime > 0 ? time - m_lastMotionTime
                                                          : std::numeric_limits<double>::max();
    // Updated only after the age was computed, so the age refers to earlier motion and not to this
    // sample.
    if (mag > 0.055)
        m_lastMotionTime = time;

    // Active stretch.
    if (mag > 0.085) {
        if (!m_activeStartTime)
            m_activeStartTime = time;
    } else if (mag < 0.04) {
        // Between 0.04 and 0.085 nothing changes, so a stretch survives short dips and does not
        // flicker at one threshold.
        m_activeStartTime.reset();
    }
    const double activeDuration = m_activeStartTime ? time - *m_activeStartTime : 0.0;

    // Axis spread.
    std::array<double, 3> axes{std::fabs(h[0]), std::fabs(h[1]), std::fabs(h[2])};
    std::sort(axes.begin(), axes.end());
    // Middle axis over largest: 0 when the motion lies on one axis, 1 when the two strongest are
    // equal.
    const double axisSpread = axes[2] > 0 ? axes[1] / axes[2] : 0.0;

    std::vector<std::string> votes;

    // STA/LTA in three bands.
    const double energy = mag * mag;
    for (size_t i = 0; i < 3; ++i) {
        // Each average moves 1/N of the way to the new energy. In the first band, a jump from near
        // silence to energy E gives about E/3 against E/100, a ratio near 33, well over the limit
        // of 3.
        m_sta[i] += (energy - m_sta[i]) / staN[i];
        m_lta[i] += (energy - m_lta[i]) / ltaN[i];
        const double ratio = m_sta[i] / (m_lta[i] + 1e-30);
        // A band votes only when it switches on, and must fall below its lower limit before it can
        // vote again.
        if (ratio > staLTAOn[i] && !m_staLTAActive[i]) {
            m_staLTAActive[i] = true;
            addVote(votes, "STA/LTA");
        } else if (ratio < staLTAOff[i]) {
            m_staLTAActive[i] = false;
        }
    }

    // Two-sided CUSUM.
    m_cusumMu += 0.0001 * (mag - m_cusumMu);
    // Deviations up to cusumK drain away, larger ones add up. A magnitude 0.0125 above the mean
    // adds 0.012 and passes cusumH at once, while one 0.0015 above it needs more than ten samples.
    m_cusumPos = std::max(0.0, m_cusumPos + (mag - m_cusumMu) - cusumK);
    m_cusumNeg = std::max(0.0, m_cusumNeg + (m_cusumMu - mag) - cusumK);
    if (m_cusumPos > cusumH) {
        addVote(votes, "CUSUM");
        m_cusumPos = 0;
    }
    if (m_cusumNeg > cusumH) {
        addVote(votes, "CUSUM");
        m_cusumNeg = 0;
    }

    // Kurtosis, first when the ring holds 50 values, then every 10th sample.
    m_kurtBuf.push(mag);
    ++m_kurtDec;
    if (m_kurtDec >= 10 && m_kurtBuf.count() >= 50) {
        m_kurtDec = 0;
        if (kurtosisAbove(10))
            addVote(votes, "KURTOSIS");
    }

    // Peak: the current magnitude against the window that includes it.
    pushPeak(mag);
    double peakDeviation = 0;
    m_lastPeakDeviation = 0;
    if (m_peakBuf.count() >= 50) {
        peakDeviation = peakDeviationOf(mag);
        m_lastPeakDeviation = peakDeviation;
        if (peakDeviation > 10)
            addVote(votes, "PEAK");
    }

    // Decision.
    if (!votes.empty() && time - m_lastEventTime > 0.01) {
        // Votes that fall inside the 10 ms gap are dropped, not postponed, and do not extend the
        // gap.
        m_lastEventTime = time;
        m_quietBuf.push(mag);
        KnockCandidate event;
        event.time = time;
        event.amplitude = mag;
        event.impulse = impulse;
        event.jerk = jerk;
        event.directionChange = directionChange;
        event.peakDeviation = peakDeviation;
        event.axisSpread = axisSpread;
        event.previousMotionAge = previousMotionAge;
        event.activeDuration = activeDuration;
        event.preImpactRMS = preImpactRMS;
        event.sources = std::move(votes);
        return event;
    }
    m_quietBuf.push(mag);
    return std::nullopt;
}

} // namespace tolvane::helper
