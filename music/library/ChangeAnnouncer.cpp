#include "music/library/ChangeAnnouncer.h"

#include "toolkit/SystemClock.h"

#include <utility>

namespace Music {

ChangeAnnouncer::ChangeAnnouncer(const std::shared_ptr<MV::Clock>& clock, uint32_t delayMs,
                                 MVTimerSchedulerDelegate* owner, std::function<void()> announce)
    : timer_(MVTimerScheduler::create(clock ? clock : MV::SystemClock::instance())),
      delayMs_(delayMs),
      announce_(std::move(announce)) {
    timer_->setDelegate(owner);
}

ChangeAnnouncer::~ChangeAnnouncer() {
    stop();
}

void ChangeAnnouncer::stop() {
    timer_->setDelegate(nullptr);
    timer_->cancel();
}

void ChangeAnnouncer::changed() {
    std::lock_guard<std::mutex> lock(armMutex_);
    pending_ = true;
    if (!timer_->isScheduled())
        timer_->schedule(delayMs_);
}

void ChangeAnnouncer::withdraw() {
    pending_ = false;
}

void ChangeAnnouncer::timerFired(MVTimerScheduler* timer) {
    if (timer != timer_.get())
        return;
    // Cancelled before the pending flag is taken, so that a change arriving
    // meanwhile either is announced now or arms a new timer.
    timer_->cancel();
    if (pending_.exchange(false))
        announce_();
}

}  // namespace Music
