/*
 * Supplies monotonic time, wall time, waits and one-shot timers from one shared clock. Each timer
 * owns a scheduler that calls it back on the scheduler's thread, so the pending tick and the
 * active flag are shared between threads and guarded by the timer's mutex. The scheduler is called
 * without that mutex held.
 */
#include "toolkit/SystemClock.h"

#include "toolkit/MVTimerScheduler.h"

#include <boost/chrono.hpp>
#include <boost/thread/thread.hpp>

#include <mutex>
#include <utility>

namespace MV {

namespace {

// A one-shot timer on a scheduler's thread, which needs no event loop.
class ThreadTimer : public Clock::Timer, private MVTimerSchedulerDelegate {
public:
    ThreadTimer() : scheduler_(MVTimerScheduler::create()) { scheduler_->setDelegate(this); }

    // The scheduler holds a plain pointer to this object as its delegate, so it is cancelled
    // before the members go.
    ~ThreadTimer() override { scheduler_->cancel(); }

    void start(unsigned intervalMs, Tick tick) override {
        // A tick under way on the timer's thread ends first, so that it cannot
        // take the new tick for its own.
        scheduler_->cancel();
        {
            // Set before scheduling: a short interval may fire at once, and storing the flag
            // afterwards would mark a finished timer as active.
            std::lock_guard<std::mutex> lock(lock_);
            tick_ = std::move(tick);
            active_ = true;
        }
        // A failed schedule is reported only through isActive(), which is then false.
        if (!scheduler_->schedule(intervalMs))
            forget();
    }

    void stop() override {
        scheduler_->cancel();
        forget();
    }

    bool isActive() const override {
        std::lock_guard<std::mutex> lock(lock_);
        return active_;
    }

private:
    void timerFired(MVTimerScheduler*) override {
        // The tick is moved out and run without the lock, so it can call isActive() and already
        // reads false there. An empty tick is skipped.
        Tick tick;
        {
            std::lock_guard<std::mutex> lock(lock_);
            tick = std::move(tick_);
            // A moved-from std::function has an unspecified value, so it is cleared explicitly.
            tick_ = nullptr;
            active_ = false;
        }
        if (tick)
            tick();
    }

    void forget() {
        std::lock_guard<std::mutex> lock(lock_);
        tick_ = nullptr;
        active_ = false;
    }

    const std::shared_ptr<MVTimerScheduler> scheduler_;
    mutable std::mutex lock_;
    Tick tick_;
    bool active_ = false;
};

}  // namespace

std::shared_ptr<Clock> SystemClock::instance() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

Clock::TimePoint SystemClock::now() const {
    return std::chrono::steady_clock::now();
}

Clock::WallTimePoint SystemClock::wallNow() const {
    return std::chrono::system_clock::now();
}

void SystemClock::sleepUntil(TimePoint deadline) const {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now());
    // Boost's own sleep is the one that honours thread interruption.
    if (left.count() > 0)
        boost::this_thread::sleep_for(boost::chrono::microseconds(left.count()));
    else
        boost::this_thread::interruption_point();
}

void SystemClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                            TimePoint deadline) const {
    // This may return before the deadline, on a notification or spuriously, so the caller has to
    // test its condition again.
    condition.wait_until(lock, deadline);
}

std::unique_ptr<Clock::Timer> SystemClock::createTimer() const {
    return std::make_unique<ThreadTimer>();
}

}  // namespace MV
