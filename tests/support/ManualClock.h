#pragma once

#include "toolkit/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include <boost/chrono.hpp>
#include <boost/thread/thread.hpp>

namespace testsupport {

// A clock that stands still until the test advances it. Its waits look at the
// time every millisecond of real time, so an advance takes effect at once.
class ManualClock : public MV::Clock {
public:
    TimePoint now() const override { return TimePoint(std::chrono::nanoseconds(elapsed_.load())); }

    void advance(std::chrono::milliseconds step) {
        elapsed_ += std::chrono::duration_cast<std::chrono::nanoseconds>(step).count();
    }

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
    std::atomic<int64_t> elapsed_{0};
};

}  // namespace testsupport
