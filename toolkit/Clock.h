#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace MV {

// The one source of time: the steady time that paces background work (the
// idle sleep of operation-queue workers, the due times of timers), the wall
// time that the sync's figures are read from, and the one-shot timers of the
// controls. Production code runs on SystemClock; a test hands in a clock of
// its own to move time at will.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using WallTimePoint = std::chrono::system_clock::time_point;

    // A one-shot timer, started on the thread that made it. Where it ticks is
    // its clock's to say: the window clock ticks on the event loop of that
    // thread, the system clock on a thread of the timer's own.
    class Timer {
    public:
        using Tick = std::function<void()>;

        virtual ~Timer() = default;

        // Calls tick once after the interval; starting again replaces the
        // pending tick.
        virtual void start(unsigned intervalMs, Tick tick) = 0;
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
    };

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
    // The UTC time of day, which may be set back as well as on.
    virtual WallTimePoint wallNow() const = 0;

    // Blocks until the clock reaches the deadline. A Boost.Thread interruption
    // point: an interruption requested meanwhile ends the sleep by throwing
    // boost::thread_interrupted.
    virtual void sleepUntil(TimePoint deadline) const = 0;

    // Waits on the condition with the lock held by the caller until it is
    // notified or the clock reaches the deadline. It may return early, so the
    // caller re-checks both its own state and the time.
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                           TimePoint deadline) const = 0;

    // A timer that is not running yet.
    virtual std::unique_ptr<Timer> createTimer() const = 0;
};

}  // namespace MV
