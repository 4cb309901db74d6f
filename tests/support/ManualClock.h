#pragma once

#include "toolkit/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/chrono.hpp>
#include <boost/thread/thread.hpp>

namespace testsupport {

// A clock that stands still until the test advances it. Its waits look at the
// time every millisecond of real time, so an advance takes effect at once. Its
// wall time starts fifty years after 1970 and moves with the steady time, and
// on its own when the test sets it back or on. Its timers are made, started
// and fired on the test's thread: an advance fires those that come due on the
// way, in order, each at its own due time.
class ManualClock : public MV::Clock {
public:
    ManualClock() = default;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    TimePoint now() const override { return TimePoint(std::chrono::nanoseconds(elapsed_.load())); }

    WallTimePoint wallNow() const override {
        const int64_t offset = wallOffset_ += wallStepPerRead_.load();
        return WallTimePoint(std::chrono::duration_cast<WallTimePoint::duration>(
            kWallStart + std::chrono::nanoseconds(elapsed_.load() + offset)));
    }

    void advance(std::chrono::nanoseconds step) {
        const int64_t end = elapsed_.load() + step.count();
        while (ManualTimer* next = nextDue(end)) {
            elapsed_ = next->due;
            next->active = false;
            const Timer::Tick tick = next->tick;
            tick();
        }
        elapsed_ = end;
    }

    // The interval of every start of a timer so far, in order.
    const std::vector<unsigned>& timerStarts() const { return starts_; }
    int activeTimerCount() const {
        return static_cast<int>(
            std::count_if(timers_.begin(), timers_.end(), [](const ManualTimer* t) { return t->active; }));
    }

    std::unique_ptr<Timer> createTimer() const override { return std::make_unique<ManualTimer>(this); }

    // Moves the wall time alone, as a user who sets the system's clock does.
    void moveWallTime(std::chrono::nanoseconds step) { wallOffset_ += step.count(); }

    // From now on every read of the wall time first moves it on by the step,
    // so that each time check of a run finds its interval passed.
    void stepWallTimeOnEachRead(std::chrono::nanoseconds step) { wallStepPerRead_ = step.count(); }

    void sleepUntil(TimePoint deadline) const override {
        while (now() < deadline)
            boost::this_thread::sleep_for(boost::chrono::milliseconds(1));
        boost::this_thread::interruption_point();
    }

    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                   TimePoint deadline) const override {
        if (now() < deadline)
            condition.wait_for(lock, std::chrono::milliseconds(1));
    }

private:
    class ManualTimer : public Timer {
    public:
        explicit ManualTimer(const ManualClock* clock) : clock_(clock) { clock_->timers_.push_back(this); }
        ~ManualTimer() override {
            clock_->timers_.erase(std::find(clock_->timers_.begin(), clock_->timers_.end(), this));
        }

        void start(unsigned intervalMs, Tick newTick) override {
            tick = std::move(newTick);
            due = clock_->elapsed_.load() + std::chrono::nanoseconds(std::chrono::milliseconds(intervalMs)).count();
            active = true;
            clock_->starts_.push_back(intervalMs);
        }
        void stop() override { active = false; }
        bool isActive() const override { return active; }

        Tick tick;
        int64_t due = 0;
        bool active = false;

    private:
        const ManualClock* const clock_;
    };

    ManualTimer* nextDue(int64_t end) const {
        ManualTimer* next = nullptr;
        for (ManualTimer* timer : timers_) {
            if (timer->active && timer->due <= end && (!next || timer->due < next->due))
                next = timer;
        }
        return next;
    }

    static constexpr std::chrono::hours kWallStart{24 * 365 * 50};

    std::atomic<int64_t> elapsed_{0};
    mutable std::atomic<int64_t> wallOffset_{0};
    std::atomic<int64_t> wallStepPerRead_{0};
    mutable std::vector<ManualTimer*> timers_;
    mutable std::vector<unsigned> starts_;
};

}  // namespace testsupport
