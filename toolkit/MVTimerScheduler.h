#pragma once

#include "toolkit/Clock.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class MVTimerScheduler;

// Told when a scheduler's timer fires. Owners of several schedulers compare
// the pointer they receive with their own.
class MVTimerSchedulerDelegate {
public:
    virtual ~MVTimerSchedulerDelegate() = default;

    // Runs on the timer's own thread, without the scheduler's lock, so it may
    // cancel or schedule the same scheduler. Delegates that touch windows post
    // a message from here.
    virtual void timerFired(MVTimerScheduler*) {}
};

// A one-shot timer with a delegate. A timer that has fired stays scheduled
// until cancel() or the next schedule(), which is how owners coalesce
// announcements: schedule only when not scheduled, cancel first thing in
// timerFired.
//
// cancel(), schedule() and the destructor wait for a callback of the timer
// they drop that is still running, unless they are called from inside that
// callback, so that once they return the delegate may be destroyed; cancel()
// and the destructor, called outside every callback, also wait for a callback
// that has already cancelled its own timer. Hence never call them while
// holding a lock that the delegate takes in timerFired.
class MVTimerScheduler {
public:
    // A scheduler with no timer and no delegate.
    static std::shared_ptr<MVTimerScheduler> create();
    // The same, with due times measured on the given clock.
    static std::shared_ptr<MVTimerScheduler> create(std::shared_ptr<MV::Clock> clock);

    ~MVTimerScheduler();

    MVTimerScheduler(const MVTimerScheduler&) = delete;
    MVTimerScheduler& operator=(const MVTimerScheduler&) = delete;

    // Not owned. Set by the owner right after creation.
    void setDelegate(MVTimerSchedulerDelegate* delegate);

    // Cancels any timer held, then arms a one-shot timer due after the given
    // number of milliseconds. False, with no timer held, when no delegate is
    // set or the timer cannot be made.
    bool schedule(uint32_t dueTimeMs);

    // Whether a timer is held: from schedule() until cancel(), also after the
    // timer has fired.
    bool isScheduled();

    // Forgets the timer held, if any.
    void cancel();

private:
    struct TimerState;
    struct Timer;

    explicit MVTimerScheduler(std::shared_ptr<MV::Clock> clock);

    static void timerProc(MVTimerScheduler* scheduler, std::shared_ptr<MV::Clock> clock,
                          std::shared_ptr<TimerState> state);
    void onTimer(const TimerState* firing);
    // Called with the lock held.
    std::unique_ptr<Timer> startTimer(uint32_t dueTimeMs);
    // Called with the lock held: takes the timer held, unless its callback
    // is running on this thread, which cannot wait for itself; that one is
    // retired instead.
    std::unique_ptr<Timer> takeTimer();
    // Called without the lock, with a timer of another thread: waits for it.
    void finish(std::unique_ptr<Timer> timer);
    void joinFinishedRetired();

    const std::shared_ptr<MV::Clock> clock_;
    std::mutex lock_;
    std::unique_ptr<Timer> timer_;
    // Timers cancelled from inside their own callback, whose threads could not
    // be joined there and then.
    std::vector<std::unique_ptr<Timer>> retired_;
    MVTimerSchedulerDelegate* delegate_ = nullptr;
};
