#include "download/engine/DownloadETAEstimator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tolvane;

TEST(DownloadETAEstimator, WaitsForTwoAndAHalfSecondsOfHistory)
{
    DownloadETAEstimator estimator;
    EXPECT_EQ(estimator.update(0, 10'000'000, 0), std::nullopt);
    EXPECT_EQ(estimator.update(2'000'000, 10'000'000, 2), std::nullopt);
}

TEST(DownloadETAEstimator, SmoothsSpeedAndRisesSlowly)
{
    DownloadETAEstimator estimator;
    estimator.update(0, 10'000'000, 0);
    EXPECT_EQ(estimator.update(4'000'000, 10'000'000, 4), 6);
    EXPECT_DOUBLE_EQ(*estimator.smoothedSpeed(), 1'000'000);
    // No growth since 4 s, but growth since 0 s: raw 800,000 B/s, smoothed 940,000, raw estimate ≈ 6.38.
    EXPECT_EQ(estimator.update(4'000'000, 10'000'000, 5), 6);
    EXPECT_DOUBLE_EQ(*estimator.smoothedSpeed(), 940'000);
    EXPECT_NEAR(*estimator.smoothedETA(), 0.15 * (6'000'000.0 / 940'000) + 0.85 * 6, 1e-9);
}

TEST(DownloadETAEstimator, FallsFasterThanItRises)
{
    DownloadETAEstimator estimator;
    estimator.update(0, 100'000'000, 0);
    estimator.update(10'000'000, 100'000'000, 5); // 2 MB/s, 45 s left
    const double before = *estimator.smoothedETA();
    estimator.update(40'000'000, 100'000'000, 7); // much faster: the raw estimate drops
    const double raw = 60'000'000.0 / *estimator.smoothedSpeed();
    EXPECT_NEAR(*estimator.smoothedETA(), 0.35 * raw + 0.65 * before, 1e-6);
}

TEST(DownloadETAEstimator, WindowKeepsSamplesExactlyEightSecondsOld)
{
    DownloadETAEstimator estimator;
    estimator.update(0, 10'000'000, 0);
    estimator.update(1'000'000, 10'000'000, 4);
    // At 8 s the sample at 0 s is exactly 8 s old and stays: growth 2 MB over 8 s.
    estimator.update(2'000'000, 10'000'000, 8);
    EXPECT_DOUBLE_EQ(*estimator.smoothedSpeed(), 0.3 * 250'000 + 0.7 * 250'000);
    // At 8.5 s it is dropped: growth 1.5 MB over 4.5 s from the sample at 4 s.
    estimator.update(2'500'000, 10'000'000, 8.5);
    EXPECT_DOUBLE_EQ(*estimator.smoothedSpeed(), 0.3 * (1'500'000 / 4.5) + 0.7 * 250'000);
}

TEST(DownloadETAEstimator, StallKeepsTheLastEstimate)
{
    DownloadETAEstimator estimator;
    estimator.update(0, 10'000'000, 0);
    for (double t = 4; t <= 12; t += 1)
        estimator.update(4'000'000, 10'000'000, t);
    const auto eta = estimator.smoothedETA();
    ASSERT_TRUE(eta);
    // Every sample in the window now carries the same count: the estimate stays as it was.
    for (double t = 13; t <= 20; t += 1) {
        EXPECT_EQ(estimator.update(4'000'000, 10'000'000, t), static_cast<int>(std::lround(*eta)));
        EXPECT_EQ(estimator.smoothedETA(), eta);
    }
}

TEST(DownloadETAEstimator, AbsentCountsAndFinishedDownloads)
{
    DownloadETAEstimator estimator;
    estimator.update(0, 10'000'000, 0);
    EXPECT_EQ(estimator.update(std::nullopt, 10'000'000, 3), std::nullopt);
    EXPECT_EQ(estimator.update(4'000'000, 10'000'000, 4), 6); // the absent count left no sample behind
    EXPECT_EQ(estimator.update(10'000'000, 10'000'000, 5), std::nullopt);
    EXPECT_EQ(estimator.update(10'500'000, std::nullopt, 6), std::nullopt);
}

TEST(DownloadETAEstimator, HalvesRoundAwayFromZero)
{
    // 1,000,000 B/s and 2,500,000 bytes left: exactly 2.5 s.
    DownloadETAEstimator estimator;
    estimator.update(0, 5'500'000, 0);
    EXPECT_EQ(estimator.update(3'000'000, 5'500'000, 3), 3);
}
