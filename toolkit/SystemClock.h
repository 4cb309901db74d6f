#pragma once

#include "toolkit/Clock.h"

#include <memory>

namespace MV {

// The system's monotonic clock and its time of day. Its timers tick on a
// thread of their own, so they work on every thread, with an event loop or
// without; a tick that touches windows wants the window clock's timers.
class SystemClock : public Clock {
public:
    // The one instance that every queue and timer shares by default.
    static std::shared_ptr<Clock> instance();

    TimePoint now() const override;
    WallTimePoint wallNow() const override;
    void sleepUntil(TimePoint deadline) const override;
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                   TimePoint deadline) const override;
    std::unique_ptr<Timer> createTimer() const override;
};

}  // namespace MV
