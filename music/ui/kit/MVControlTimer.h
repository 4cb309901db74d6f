#pragma once

#include <functional>
#include <memory>

// A one-shot timer of a control, on the UI thread. Controls make theirs with
// create(), which tests can point at a clock of their own.
class MVControlTimer {
public:
    using Tick = std::function<void()>;
    using Factory = std::function<std::unique_ptr<MVControlTimer>()>;

    virtual ~MVControlTimer() = default;

    // Calls tick once after the interval; starting again replaces the
    // pending tick.
    virtual void start(unsigned intervalMs, Tick tick) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    // A timer on the event loop, or one of the factory installed.
    static std::unique_ptr<MVControlTimer> create();
    // An empty factory goes back to the event loop's timers.
    static void setFactory(Factory factory);
};
