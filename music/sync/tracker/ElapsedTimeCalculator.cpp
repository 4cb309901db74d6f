#include "music/sync/tracker/ElapsedTimeCalculator.h"

#include <utility>

namespace MV {

ElapsedTimeCalculator::ElapsedTimeCalculator(WallClock clock) : clock_(std::move(clock)) {}

void ElapsedTimeCalculator::reset() {
    startTime_.reset();
}

void ElapsedTimeCalculator::start() {
    startTime_ = clock_();
}

bool ElapsedTimeCalculator::isStarted() const {
    return startTime_.has_value();
}

double ElapsedTimeCalculator::elapsed() const {
    if (!startTime_)
        return -1;
    const auto now = clock_();
    if (*startTime_ > now)
        return -1;
    return secondsBetween(*startTime_, now);
}

}  // namespace MV
