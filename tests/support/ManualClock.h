#pragma once

#include "toolkit/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include <boost/chrono.hpp>
#include <boost/thread/thread.hpp>

namespace testsupport {

// A clock that stands still until the test advances it. Its waits look at the
// time every millisecond of real time, so an advance takes effect at once. Its
// wall time starts fifty years after 1970 and moves with the steady time, and
// on its own when the test sets it back or on.
class ManualClock : public MV::Clock {
public:
    TimePoint now() const override { return TimePoint(std::chrono::nanoseconds(elapsed_.load())); }

    WallTimePoint wallNow() const override {
        const int64_t offset = wallOffset_ += wallStepPerRead_.load();
        return WallTimePoint(std::chrono::duration_cast<WallTimePoint::duration>(
            kWallStart + std::chrono::nanoseconds(elapsed_.load() + offset)));
    }

    void advance(std::chrono::nanoseconds step) { elapsed_ += step.count(); }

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
    static constexpr std::chrono::hours kWallStart{24 * 365 * 50};

    std::atomic<int64_t> elapsed_{0};
    mutable std::atomic<int64_t> wallOffset_{0};
    std::atomic<int64_t> wallStepPerRead_{0};
};

}  // namespace testsupport
