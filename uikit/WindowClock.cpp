/*
 * Adapts the platform's one-shot timer to the clock's timer interface by plain forwarding; each
 * call of createTimer() makes a separate timer that the caller owns.
 */
#include "uikit/WindowClock.h"

#include "platform/ui/OneShotTimer.h"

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

std::unique_ptr<Clock::Timer> WindowClock::createTimer() const {
    return std::make_unique<WindowTimer>();
}

}  // namespace MV
