#pragma once

#include "music/sync/tracker/WallClock.h"

#include <chrono>
#include <optional>

namespace MV {

// The seconds since a sync run began. No lock of its own.
class ElapsedTimeCalculator {
public:
    explicit ElapsedTimeCalculator(WallClock clock = systemWallClock());

    void reset();
    void start();
    bool isStarted() const;
    // Seconds, or -1 before start or when the start lies in the future.
    double elapsed() const;

private:
    WallClock clock_;
    std::optional<std::chrono::system_clock::time_point> startTime_;
};

}  // namespace MV
