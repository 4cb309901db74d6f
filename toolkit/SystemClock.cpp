#include "toolkit/SystemClock.h"

#include "platform/ui/OneShotTimer.h"

#include <boost/chrono.hpp>
#include <boost/thread/thread.hpp>

#include <utility>

namespace MV {

namespace {

class WindowTimer : public Clock::Timer {
public:
    void start(unsigned intervalMs, Tick tick) override { timer_.start(intervalMs, std::move(tick)); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    platform::ui::OneShotTimer timer_;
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
    condition.wait_until(lock, deadline);
}

std::unique_ptr<Clock::Timer> SystemClock::createTimer() const {
    return std::make_unique<WindowTimer>();
}

}  // namespace MV
