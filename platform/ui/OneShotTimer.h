#pragma once

#include <functional>
#include <memory>

namespace platform {
namespace ui {

// A window timer that ticks once: it runs on the event loop of the thread
// that made it, as a timer set and killed at its first tick does.
class OneShotTimer {
public:
    using Tick = std::function<void()>;

    OneShotTimer();
    ~OneShotTimer();
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // Calls tick once after the interval; starting again replaces the
    // pending tick.
    void start(unsigned intervalMs, Tick tick);
    void stop();
    bool isActive() const;

private:
    struct Loop;
    const std::unique_ptr<Loop> loop_;
};

}  // namespace ui
}  // namespace platform
