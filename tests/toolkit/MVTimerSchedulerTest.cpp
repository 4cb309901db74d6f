#include "toolkit/MVTimerScheduler.h"

#include "tests/support/Gate.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;
using testsupport::Gate;
using testsupport::ManualClock;

// Counts firings and runs an optional reaction inside timerFired.
class RecordingDelegate : public MVTimerSchedulerDelegate {
public:
    void timerFired(MVTimerScheduler* scheduler) override {
        firedOn = std::this_thread::get_id();
        lastScheduler = scheduler;
        const int count = ++fired;
        if (reaction)
            reaction(scheduler, count);
    }

    std::atomic<int> fired{0};
    std::atomic<MVTimerScheduler*> lastScheduler{nullptr};
    std::thread::id firedOn;
    std::function<void(MVTimerScheduler*, int)> reaction;
};

class MVTimerSchedulerTest : public testing::Test {
protected:
    // Moves time on until the condition holds.
    bool eventually(const std::function<bool()>& condition, milliseconds step = milliseconds(10)) {
        return testsupport::waitFor([&] {
            clock->advance(step);
            return condition();
        });
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    RecordingDelegate delegate;
    std::shared_ptr<MVTimerScheduler> scheduler = MVTimerScheduler::create(clock);
};

TEST_F(MVTimerSchedulerTest, WithoutADelegateNothingIsArmed) {
    EXPECT_FALSE(scheduler->schedule(10));
    EXPECT_FALSE(scheduler->isScheduled());
}

TEST_F(MVTimerSchedulerTest, FiresOnceOnItsOwnThreadAndStaysScheduledUntilCancelled) {
    scheduler->setDelegate(&delegate);
    ASSERT_TRUE(scheduler->schedule(1000));
    EXPECT_TRUE(scheduler->isScheduled());

    clock->advance(milliseconds(1000));
    ASSERT_TRUE(testsupport::waitFor([&] { return delegate.fired == 1; }));
    EXPECT_EQ(delegate.lastScheduler, scheduler.get());
    EXPECT_TRUE(scheduler->isScheduled());

    scheduler->cancel();
    EXPECT_FALSE(scheduler->isScheduled());
    // The cancel waited for the callback, so its thread's notes are final.
    EXPECT_NE(delegate.firedOn, std::this_thread::get_id());
    EXPECT_EQ(delegate.fired, 1);
}

TEST_F(MVTimerSchedulerTest, SchedulingAgainReplacesTheFirstTimer) {
    scheduler->setDelegate(&delegate);
    ASSERT_TRUE(scheduler->schedule(100));
    ASSERT_TRUE(scheduler->schedule(300));

    ASSERT_TRUE(eventually([&] { return delegate.fired > 0; }));
    EXPECT_GE(clock->now().time_since_epoch(), milliseconds(300));
    scheduler->cancel();
    EXPECT_EQ(delegate.fired, 1);
}

TEST_F(MVTimerSchedulerTest, ADelegateMayCancelAndRescheduleFromInsideTheCallback) {
    // The retry pattern: cancel first, then arm again while attempts remain.
    delegate.reaction = [](MVTimerScheduler* self, int count) {
        self->cancel();
        if (count < 3)
            self->schedule(50);
    };
    scheduler->setDelegate(&delegate);
    ASSERT_TRUE(scheduler->schedule(50));

    ASSERT_TRUE(eventually([&] { return delegate.fired == 3 && !scheduler->isScheduled(); }));
}

TEST_F(MVTimerSchedulerTest, AFiringWithoutDelegateForgetsTheTimer) {
    scheduler->setDelegate(&delegate);
    ASSERT_TRUE(scheduler->schedule(10));
    scheduler->setDelegate(nullptr);

    ASSERT_TRUE(eventually([&] { return !scheduler->isScheduled(); }));
    EXPECT_EQ(delegate.fired, 0);
}

// A callback held at a gate inside its firing, while another thread takes a
// step that must wait for it: the order in which the two ended shows whether
// it did.
class MVTimerSchedulerHeldCallbackTest : public testing::Test {
protected:
    // Fires the timer and waits until its callback, having run first, holds
    // at the gate.
    void fireAndHold(RecordingDelegate& owner, const std::function<void(MVTimerScheduler*)>& first) {
        owner.reaction = [this, first](MVTimerScheduler* self, int) {
            if (first)
                first(self);
            gate.wait();
            note("callback ended");
        };
        scheduler->setDelegate(&owner);
        ASSERT_TRUE(scheduler->schedule(10));
        clock->advance(milliseconds(10));
        ASSERT_TRUE(testsupport::waitFor([&] { return gate.arrivals() == 1; }));
    }

    // Takes the step on another thread, then lets the callback go on; what
    // ended, in order.
    std::vector<std::string> endingsBeside(const std::function<void()>& step, const std::string& stepEnded) {
        std::atomic<bool> started{false};
        std::thread other([&] {
            started = true;
            step();
            note(stepEnded);
        });
        EXPECT_TRUE(testsupport::waitFor([&] { return started.load(); }));
        gate.open();
        other.join();
        std::lock_guard<std::mutex> lock(eventsMutex);
        return events;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<MVTimerScheduler> scheduler = MVTimerScheduler::create(clock);
    Gate gate;

private:
    void note(const std::string& event) {
        std::lock_guard<std::mutex> lock(eventsMutex);
        events.push_back(event);
    }

    std::mutex eventsMutex;
    std::vector<std::string> events;
};

// The owner of a scheduler is usually its delegate: once the scheduler is gone
// the owner goes too, so a callback still running must be waited for.
TEST_F(MVTimerSchedulerHeldCallbackTest, DestructionWaitsForARunningCallback) {
    auto owner = std::make_unique<RecordingDelegate>();
    ASSERT_NO_FATAL_FAILURE(fireAndHold(*owner, {}));

    EXPECT_EQ(endingsBeside(
                  [&] {
                      scheduler.reset();
                      owner.reset();
                  },
                  "scheduler destroyed"),
              (std::vector<std::string>{"callback ended", "scheduler destroyed"}));
}

// A callback that cancels its own timer first (the coalescing pattern) goes
// on running; an owner that cancels meanwhile, on its way to destroying the
// delegate, must still wait for it.
TEST_F(MVTimerSchedulerHeldCallbackTest, ACancelWaitsForACallbackThatCancelledItsOwnTimer) {
    RecordingDelegate owner;
    ASSERT_NO_FATAL_FAILURE(fireAndHold(owner, [](MVTimerScheduler* self) { self->cancel(); }));

    EXPECT_EQ(endingsBeside(
                  [&] {
                      scheduler->setDelegate(nullptr);
                      scheduler->cancel();
                  },
                  "cancel returned"),
              (std::vector<std::string>{"callback ended", "cancel returned"}));
}

// The retry pattern arms the timer again from inside the callback; when the
// owner destroys the scheduler meanwhile, that new timer must not outlive it.
TEST(MVTimerSchedulerLifetimeTest, ATimerArmedByARunningCallbackDuringDestructionIsDroppedToo) {
    auto clock = std::make_shared<ManualClock>();
    RecordingDelegate owner;
    auto scheduler = MVTimerScheduler::create(clock);
    std::atomic<bool> entered{false};
    std::atomic<bool> rearmed{false};
    owner.reaction = [&](MVTimerScheduler* self, int count) {
        if (count > 1)
            return;
        entered = true;
        // The destructor has taken the timer away once it no longer shows.
        EXPECT_TRUE(testsupport::waitFor([&] { return !self->isScheduled(); }));
        rearmed = self->schedule(60000);
    };
    scheduler->setDelegate(&owner);
    ASSERT_TRUE(scheduler->schedule(10));
    clock->advance(milliseconds(10));
    ASSERT_TRUE(testsupport::waitFor([&] { return entered.load(); }));

    scheduler.reset();

    EXPECT_TRUE(rearmed);
    clock->advance(milliseconds(60000));
    EXPECT_EQ(owner.fired, 1);
}

TEST(MVTimerSchedulerLifetimeTest, ADelegateMayReleaseTheLastReferenceInsideTheCallback) {
    auto clock = std::make_shared<ManualClock>();
    RecordingDelegate owner;
    auto scheduler = MVTimerScheduler::create(clock);
    std::weak_ptr<MVTimerScheduler> watched = scheduler;
    std::atomic<bool> released{false};
    auto held = std::make_shared<std::shared_ptr<MVTimerScheduler>>(scheduler);
    owner.reaction = [held, &released](MVTimerScheduler*, int) {
        held->reset();
        released = true;
    };
    scheduler->setDelegate(&owner);
    ASSERT_TRUE(scheduler->schedule(10));
    scheduler.reset();

    clock->advance(milliseconds(10));
    ASSERT_TRUE(testsupport::waitFor([&] { return released.load(); }));
    EXPECT_TRUE(watched.expired());
}

}  // namespace
