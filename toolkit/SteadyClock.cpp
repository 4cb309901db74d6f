/*
 * Reads the standard steady clock through one shared instance and offers two waits: a sleep that
 * Boost can interrupt and a single wait on the caller's condition variable.
 */
#include "toolkit/SteadyClock.h"

#include <boost/chrono.hpp>
#include <boost/thread/thread.hpp>

namespace MV {

std::shared_ptr<Clock> SteadyClock::instance() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>();
    return clock;
}

Clock::TimePoint SteadyClock::now() const {
    return std::chrono::steady_clock::now();
}

void SteadyClock::sleepUntil(TimePoint deadline) const {
    // The cast drops fractions of a microsecond: with 900 ns left the count is 0, and the call
    // only checks for interruption.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now());
    // Boost's own sleep is the one that honours thread interruption.
    if (left.count() > 0)
        boost::this_thread::sleep_for(boost::chrono::microseconds(left.count()));
    else
        boost::this_thread::interruption_point();
}

void SteadyClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                            TimePoint deadline) const {
    condition.wait_until(lock, deadline);
}

}  // namespace MV
