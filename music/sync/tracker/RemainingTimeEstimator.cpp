/*
 * Turns byte counts and wall time into a smoothed speed and divides the bytes left by it. An
 * estimate can move the sample and the speed, so each call may affect later answers.
 */
#include "music/sync/tracker/RemainingTimeEstimator.h"

#include "music/sync/tracker/WallSeconds.h"

#include <utility>

namespace MV {

RemainingTimeEstimator::RemainingTimeEstimator(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

void RemainingTimeEstimator::reset() {
    startTime_.reset();
    sampleTime_.reset();
    speed_ = 0;
    sampleBytes_ = 0;
}

void RemainingTimeEstimator::start() {
    reset();
    startTime_ = clock_->wallNow();
}

bool RemainingTimeEstimator::isStarted() const {
    return startTime_.has_value();
}

double RemainingTimeEstimator::estimate(uint64_t totalBytes, uint64_t doneBytes) {
    if (!startTime_)
        return -1;
    const TimePoint now = clock_->wallNow();
    TimePoint from;
    double delta = 0;
    bool update = false;
    if (!sampleTime_) {
        from = *startTime_;
        delta = static_cast<double>(doneBytes);
        update = true;
    } else {
        from = *sampleTime_;
        // Subtracted as doubles, so a done count that fell gives a negative delta instead of
        // wrapping round.
        delta = static_cast<double>(doneBytes) - static_cast<double>(sampleBytes_);
        update = now - from >= SamplePeriod;
    }
    const auto interval = now - from;
    const bool clockWentBack = interval < TimePoint::duration::zero();
    if (interval >= SamplePeriod || clockWentBack) {
        sampleTime_ = now;
        sampleBytes_ = doneBytes;
    }
    if (update) {
        if (clockWentBack) {
            speed_ = 0;
        } else {
            // With 1000 bytes after 10 s the speed is (100 + 0) / 2 = 50; with 3000 after 20 s it
            // is (200 + 50) / 2 = 125, so 2500 bytes left give 20 s.
            const double seconds = secondsBetween(from, now);
            if (seconds > 0)
                speed_ = (delta / seconds + speed_) * 0.5;
        }
    }
    if (!(speed_ > 0))
        return -1;
    const uint64_t left = doneBytes >= totalBytes ? 0 : totalBytes - doneBytes;
    return static_cast<double>(left) / speed_;
}

}  // namespace MV
