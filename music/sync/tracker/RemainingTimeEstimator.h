#pragma once

#include "toolkit/Clock.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace MV {

// Estimates the seconds a transfer still needs from the bytes done so far.
// Until the first sample is taken, every estimate blends the average speed
// since the start into the speed; afterwards the speed moves once per sample
// period, halfway towards the speed of the last period. No lock of its own.
class RemainingTimeEstimator {
public:
    static constexpr std::chrono::seconds SamplePeriod{10};

    // The wall time is read from the clock.
    explicit RemainingTimeEstimator(std::shared_ptr<Clock> clock);

    void reset();
    // Resets, then starts measuring now.
    void start();
    bool isStarted() const;
    // Seconds, or -1 when no estimate can be made.
    double estimate(uint64_t totalBytes, uint64_t doneBytes);

private:
    using TimePoint = std::chrono::system_clock::time_point;

    const std::shared_ptr<Clock> clock_;
    std::optional<TimePoint> startTime_;
    double speed_ = 0;
    std::optional<TimePoint> sampleTime_;
    uint64_t sampleBytes_ = 0;
};

}  // namespace MV
