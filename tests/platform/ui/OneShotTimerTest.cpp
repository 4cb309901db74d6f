/*
 * Drives a one-shot timer through a running Qt event loop. Each tick appends text to a string in
 * the fixture, so the string shows which ticks ran and in what order. A test starts the timer,
 * pumps events until a condition holds, then compares the string and the active state. The
 * application must exist before that, which the set-up sees to.
 */
#include "platform/ui/OneShotTimer.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <string>

using platform::ui::OneShotTimer;

namespace {

using testsupport::ensureApplication;
using testsupport::processEventsUntil;

class OneShotTimerTest : public testing::Test {
protected:
    void SetUp() override { ensureApplication(); }

    OneShotTimer::Tick record(const std::string& name) {
        return [this, name] { ticks_ += name; };
    }

    OneShotTimer timer_;
    std::string ticks_;
};

TEST_F(OneShotTimerTest, TicksOnceThroughTheEventLoop) {
    timer_.start(0, record("a"));
    EXPECT_TRUE(timer_.isActive());
    EXPECT_EQ("", ticks_) << "never inside start";
    ASSERT_TRUE(processEventsUntil([&] { return !ticks_.empty(); }));
    EXPECT_EQ("a", ticks_);
    EXPECT_FALSE(timer_.isActive()) << "a tick ends the timer";
}

TEST_F(OneShotTimerTest, StartingAgainReplacesThePendingTickAndStopDropsIt) {
    timer_.start(0, record("a"));
    timer_.start(0, record("b"));
    ASSERT_TRUE(processEventsUntil([&] { return !timer_.isActive(); }));
    EXPECT_EQ("b", ticks_);

    timer_.start(0, record("c"));
    timer_.stop();
    EXPECT_FALSE(timer_.isActive());
    timer_.start(0, record("d"));
    ASSERT_TRUE(processEventsUntil([&] { return !timer_.isActive(); }));
    EXPECT_EQ("bd", ticks_);
}

TEST_F(OneShotTimerTest, ATickMayStartItsTimerAgain) {
    int left = 3;
    // The callback refers to itself, so it has to outlive its last tick. left goes 2, 1, 0: the
    // first two ticks start the timer again, the third does not.
    OneShotTimer::Tick tick = [&] {
        ticks_ += "t";
        if (--left > 0)
            timer_.start(0, tick);
    };
    timer_.start(0, tick);
    ASSERT_TRUE(processEventsUntil([&] { return left == 0; }));
    EXPECT_EQ("ttt", ticks_);
    EXPECT_FALSE(timer_.isActive());
}

}  // namespace
