#include "toolkit/MVTimerScheduler.h"

#include "toolkit/SystemClock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <utility>

// Shared by a timer's thread and its scheduler: the thread may outlive the
// scheduler when the scheduler is destroyed from inside the callback.
struct MVTimerScheduler::TimerState {
    std::mutex mutex;
    std::condition_variable wakeUp;
    MV::Clock::TimePoint due;
    bool cancelled = false;
    bool finished = false;
};

struct MVTimerScheduler::Timer {
    std::shared_ptr<TimerState> state;
    std::thread thread;

    void markCancelled() {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->cancelled = true;
        }
        state->wakeUp.notify_all();
    }

    bool isOnThisThread() const { return thread.get_id() == std::this_thread::get_id(); }

    bool hasFinished() const {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->finished;
    }
};

std::shared_ptr<MVTimerScheduler> MVTimerScheduler::create() {
    return create(MV::SystemClock::instance());
}

std::shared_ptr<MVTimerScheduler> MVTimerScheduler::create(std::shared_ptr<MV::Clock> clock) {
    return std::shared_ptr<MVTimerScheduler>(new MVTimerScheduler(std::move(clock)));
}

MVTimerScheduler::MVTimerScheduler(std::shared_ptr<MV::Clock> clock) : clock_(std::move(clock)) {}

MVTimerScheduler::~MVTimerScheduler() {
    // A callback that is waited for here may arm a new timer before it ends
    // (the retry pattern), so the timers are taken again until none is left.
    for (;;) {
        std::vector<std::unique_ptr<Timer>> timers;
        {
            std::lock_guard<std::mutex> lock(lock_);
            timers.swap(retired_);
            if (timer_)
                timers.push_back(std::move(timer_));
        }
        if (timers.empty())
            return;
        for (auto& timer : timers) {
            timer->markCancelled();
            // A delegate that lets go of the last reference inside timerFired
            // destroys the scheduler on the timer's own thread, which cannot wait
            // for itself; from here on that thread touches only its shared state.
            if (timer->isOnThisThread())
                timer->thread.detach();
            else
                timer->thread.join();
        }
    }
}

void MVTimerScheduler::setDelegate(MVTimerSchedulerDelegate* delegate) {
    std::lock_guard<std::mutex> lock(lock_);
    delegate_ = delegate;
}

bool MVTimerScheduler::schedule(uint32_t dueTimeMs) {
    bool armed = false;
    for (;;) {
        std::unique_ptr<Timer> previous;
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (!timer_) {
                if (delegate_)
                    timer_ = startTimer(dueTimeMs);
                armed = timer_ != nullptr;
                break;
            }
            previous = takeTimer();
        }
        // Waiting happens without the lock, since the callback being waited
        // for may need it; another schedule() may arm meanwhile, hence the loop.
        finish(std::move(previous));
    }
    joinFinishedRetired();
    return armed;
}

bool MVTimerScheduler::isScheduled() {
    std::lock_guard<std::mutex> lock(lock_);
    return timer_ != nullptr;
}

void MVTimerScheduler::cancel() {
    std::unique_ptr<Timer> timer;
    std::vector<std::unique_ptr<Timer>> running;
    bool insideCallback = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        timer = takeTimer();
        // A callback that cancelled its own timer may still be running: from
        // outside every callback it is waited for too, as the owner that
        // cancels expects. A callback does not wait for another, which might
        // be waiting for it.
        insideCallback = std::any_of(retired_.begin(), retired_.end(),
                                     [](const std::unique_ptr<Timer>& retired) { return retired->isOnThisThread(); });
        if (!insideCallback)
            running.swap(retired_);
    }
    finish(std::move(timer));
    for (auto& retired : running)
        finish(std::move(retired));
    if (insideCallback)
        joinFinishedRetired();
}

std::unique_ptr<MVTimerScheduler::Timer> MVTimerScheduler::takeTimer() {
    std::unique_ptr<Timer> timer = std::move(timer_);
    if (!timer || !timer->isOnThisThread())
        return timer;
    // Parked under the same lock it was taken with, so that the destructor or
    // a cancel on another thread always finds the thread it must wait for.
    timer->markCancelled();
    retired_.push_back(std::move(timer));
    return nullptr;
}

std::unique_ptr<MVTimerScheduler::Timer> MVTimerScheduler::startTimer(uint32_t dueTimeMs) {
    auto timer = std::make_unique<Timer>();
    timer->state = std::make_shared<TimerState>();
    timer->state->due = clock_->now() + std::chrono::milliseconds(dueTimeMs);
    try {
        timer->thread = std::thread(&MVTimerScheduler::timerProc, this, clock_, timer->state);
    } catch (const std::system_error&) {
        return nullptr;
    }
    return timer;
}

void MVTimerScheduler::finish(std::unique_ptr<Timer> timer) {
    if (!timer)
        return;
    timer->markCancelled();
    timer->thread.join();
}

void MVTimerScheduler::joinFinishedRetired() {
    std::vector<std::unique_ptr<Timer>> finished;
    {
        std::lock_guard<std::mutex> lock(lock_);
        for (auto it = retired_.begin(); it != retired_.end();) {
            if (!(*it)->isOnThisThread() && (*it)->hasFinished()) {
                finished.push_back(std::move(*it));
                it = retired_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& timer : finished)
        timer->thread.join();
}

void MVTimerScheduler::timerProc(MVTimerScheduler* scheduler, std::shared_ptr<MV::Clock> clock,
                                 std::shared_ptr<TimerState> state) {
    bool fire = false;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        while (!state->cancelled && clock->now() < state->due)
            clock->waitUntil(lock, state->wakeUp, state->due);
        fire = !state->cancelled;
    }
    // The scheduler is alive here: whoever destroys it on another thread joins
    // this thread first.
    if (fire)
        scheduler->onTimer(state.get());
    std::lock_guard<std::mutex> lock(state->mutex);
    state->finished = true;
}

void MVTimerScheduler::onTimer(const TimerState* firing) {
    MVTimerSchedulerDelegate* delegate = nullptr;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // A timer that was cancelled or replaced while it fired says nothing.
        if (!timer_ || timer_->state.get() != firing)
            return;
        delegate = delegate_;
    }
    if (delegate)
        delegate->timerFired(this);
    else
        cancel();
}
