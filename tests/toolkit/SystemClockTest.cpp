/*
 * Checks the one-shot timers of the system clock, whose ticks arrive on a different thread from
 * the one that started them. Recorded ticks append to a string under a mutex and open a gate; the
 * test waits on that gate before it reads results. Starting a timer again replaces the pending
 * tick, and a tick may start its own timer.
 */
#include "toolkit/SystemClock.h"

#include "tests/support/Gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using testsupport::Gate;

// The system clock's timers serve threads that run no event loop: a worker's,
// or this test's own.
class SystemClockTimerTest : public testing::Test {
protected:
    std::mutex lock_;
    std::string ticks_;
    Gate ticked_;
    // Last, so that it goes first: its thread may still be opening the gate.
    std::unique_ptr<MV::Clock::Timer> timer_ = MV::SystemClock().createTimer();

    MV::Clock::Timer::Tick record(const std::string& name) {
        return [this, name] {
            {
                std::lock_guard<std::mutex> lock(lock_);
                ticks_ += name;
            }
            // Opened after the text is stored, so a waiter that gets through finds the name in
            // ticks().
            ticked_.open();
        };
    }

    std::string ticks() {
        std::lock_guard<std::mutex> lock(lock_);
        return ticks_;
    }
};

TEST_F(SystemClockTimerTest, TicksOnceOnAThreadOfItsOwn) {
    const std::thread::id testThread = std::this_thread::get_id();
    // Both flags start with the value that would fail the test, so a tick that stored nothing
    // cannot pass.
    std::atomic<bool> elsewhere{false};
    std::atomic<bool> activeInTick{true};
    timer_->start(0, [&] {
        elsewhere = std::this_thread::get_id() != testThread;
        activeInTick = timer_->isActive();
        ticked_.open();
    });
    ASSERT_TRUE(ticked_.wait());
    EXPECT_TRUE(elsewhere);
    EXPECT_FALSE(activeInTick) << "the tick ends the timer";
    EXPECT_FALSE(timer_->isActive());
}

TEST_F(SystemClockTimerTest, StartingAgainReplacesThePendingTickAndStopDropsIt) {
    timer_->start(3600 * 1000, record("a"));
    EXPECT_TRUE(timer_->isActive());
    timer_->stop();
    EXPECT_FALSE(timer_->isActive());

    timer_->start(3600 * 1000, record("b"));
    timer_->start(0, record("c"));
    ASSERT_TRUE(ticked_.wait());
    timer_->stop();
    EXPECT_EQ("c", ticks());
}

TEST_F(SystemClockTimerTest, ATickMayStartItsTimerAgain) {
    int round = 0;
    std::function<void()> tick = [&] {
        // Rounds 1 and 2 start the timer from inside its tick, and round 3 opens the gate without
        // starting it, which leaves the timer inactive.
        if (++round < 3)
            timer_->start(0, tick);
        else
            ticked_.open();
    };
    timer_->start(0, tick);
    ASSERT_TRUE(ticked_.wait());
    EXPECT_EQ(3, round);
    EXPECT_FALSE(timer_->isActive());
}

}  // namespace
