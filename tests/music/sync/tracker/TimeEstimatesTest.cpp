#include "music/sync/tracker/ElapsedTimeCalculator.h"
#include "music/sync/tracker/RemainingTimeEstimator.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono;

using testsupport::ManualClock;

TEST(RemainingTimeEstimatorTest, BlendsTheAverageSpeedUntilTheFirstSample) {
    auto time = std::make_shared<ManualClock>();
    MV::RemainingTimeEstimator estimator(time);
    EXPECT_FALSE(estimator.isStarted());
    EXPECT_EQ(-1, estimator.estimate(10000000, 0));

    estimator.start();
    EXPECT_TRUE(estimator.isStarted());
    // No time has passed: no speed yet.
    EXPECT_EQ(-1, estimator.estimate(10000000, 0));

    time->advance(seconds(4));
    // (4,000,000 / 4 s + 0) / 2 = 500,000 B/s for the 6,000,000 bytes left.
    EXPECT_DOUBLE_EQ(12.0, estimator.estimate(10000000, 4000000));
    // Before the first sample, the next call blends again: (1,000,000 + 500,000) / 2.
    EXPECT_DOUBLE_EQ(6000000.0 / 750000.0, estimator.estimate(10000000, 4000000));

    estimator.reset();
    EXPECT_FALSE(estimator.isStarted());
    EXPECT_EQ(-1, estimator.estimate(10000000, 4000000));
}

TEST(RemainingTimeEstimatorTest, MovesOncePerSamplePeriodAfterTheFirstSample) {
    auto time = std::make_shared<ManualClock>();
    MV::RemainingTimeEstimator estimator(time);
    estimator.start();
    time->advance(seconds(10));
    // First sample at 10 s: (1,000,000 / 10 s + 0) / 2 = 50,000 B/s.
    EXPECT_DOUBLE_EQ(2000000.0 / 50000.0, estimator.estimate(3000000, 1000000));

    // Within the period the speed holds, whatever was done meanwhile.
    time->advance(milliseconds(9999));
    EXPECT_DOUBLE_EQ(1500000.0 / 50000.0, estimator.estimate(3000000, 1500000));

    // Ten seconds after the sample: (1,000,000 / 10 s + 50,000) / 2 = 75,000 B/s.
    time->advance(milliseconds(1));
    EXPECT_DOUBLE_EQ(1000000.0 / 75000.0, estimator.estimate(3000000, 2000000));
    EXPECT_DOUBLE_EQ(0.0, estimator.estimate(1000, 2000000));
}

TEST(RemainingTimeEstimatorTest, AClockThatGoesBackRestartsTheSample) {
    auto time = std::make_shared<ManualClock>();
    MV::RemainingTimeEstimator estimator(time);
    estimator.start();
    time->advance(seconds(4));
    ASSERT_DOUBLE_EQ(1600000.0 / 50000.0, estimator.estimate(2000000, 400000));
    time->moveWallTime(-seconds(5));
    EXPECT_EQ(-1, estimator.estimate(2000000, 500000));
    // The sample was taken at the earlier time: 10 s later, (1,000,000 / 10 s + 0) / 2.
    time->advance(seconds(10));
    EXPECT_DOUBLE_EQ(500000.0 / 50000.0, estimator.estimate(2000000, 1500000));
}

TEST(ElapsedTimeCalculatorTest, CountsWholeMillisecondsFromTheStart) {
    auto time = std::make_shared<ManualClock>();
    MV::ElapsedTimeCalculator calculator(time);
    EXPECT_EQ(-1, calculator.elapsed());
    calculator.start();
    EXPECT_TRUE(calculator.isStarted());
    EXPECT_DOUBLE_EQ(0.0, calculator.elapsed());
    time->advance(microseconds(2500999));
    EXPECT_DOUBLE_EQ(2.5, calculator.elapsed());
    time->moveWallTime(-seconds(3));
    EXPECT_EQ(-1, calculator.elapsed());
    calculator.reset();
    EXPECT_FALSE(calculator.isStarted());
    EXPECT_EQ(-1, calculator.elapsed());
}

}  // namespace
