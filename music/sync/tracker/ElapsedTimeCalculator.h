#pragma once

#include "toolkit/Clock.h"

#include <chrono>
#include <memory>
#include <optional>

namespace MV {

// The seconds since a sync run began. No lock of its own.
class ElapsedTimeCalculator {
public:
    // The wall time is read from the clock.
    explicit ElapsedTimeCalculator(std::shared_ptr<Clock> clock);

    void reset();
    void start();
    bool isStarted() const;
    // Seconds, or -1 before start or when the start lies in the future.
    double elapsed() const;

private:
    const std::shared_ptr<Clock> clock_;
    std::optional<std::chrono::system_clock::time_point> startTime_;
};

}  // namespace MV
