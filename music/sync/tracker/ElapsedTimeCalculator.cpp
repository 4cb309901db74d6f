/*
 * Keeps one optional start point and measures from it on request.
 */
#include "music/sync/tracker/ElapsedTimeCalculator.h"

#include "music/sync/tracker/WallSeconds.h"

#include <utility>

namespace MV {

ElapsedTimeCalculator::ElapsedTimeCalculator(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

void ElapsedTimeCalculator::reset() {
    startTime_.reset();
}

void ElapsedTimeCalculator::start() {
    startTime_ = clock_->wallNow();
}

bool ElapsedTimeCalculator::isStarted() const {
    return startTime_.has_value();
}

double ElapsedTimeCalculator::elapsed() const {
    if (!startTime_)
        return -1;
    const auto now = clock_->wallNow();
    // The wall clock can be set back during a run; the difference would then be negative, so it
    // answers -1 as if not started.
    if (*startTime_ > now)
        return -1;
    return secondsBetween(*startTime_, now);
}

}  // namespace MV
