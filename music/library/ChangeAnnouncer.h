#pragma once

#include "toolkit/Clock.h"
#include "toolkit/MVTimerScheduler.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace Music {

// Announces the changes of a manager at most once per burst: the first change
// arms a one-shot timer, and when it fires the changes made since are
// announced once, on the timer's thread. An announcement the owner makes
// itself takes the pending changes with it (withdraw), so the timer then
// fires silently.
//
// The owner stays the timer's delegate and hands its timerFired calls on.
// Arming never waits for a timer callback, so it may be done under a lock
// that listeners take.
class ChangeAnnouncer {
public:
    ChangeAnnouncer(const std::shared_ptr<MV::Clock>& clock, uint32_t delayMs, MVTimerSchedulerDelegate* owner,
                    std::function<void()> announce);
    // Stops the timer, waiting for an announcement it is making.
    ~ChangeAnnouncer();

    ChangeAnnouncer(const ChangeAnnouncer&) = delete;
    ChangeAnnouncer& operator=(const ChangeAnnouncer&) = delete;

    void changed();
    // The pending changes go with an announcement the owner makes itself,
    // so the timer then fires silently.
    void withdraw();
    // No announcement from the timer after this; the owner calls it before
    // what announcements reach goes away.
    void stop();
    // Announces what is pending when the timer is this announcer's.
    void timerFired(MVTimerScheduler* timer);

private:
    const std::shared_ptr<MVTimerScheduler> timer_;
    const uint32_t delayMs_;
    const std::function<void()> announce_;
    std::atomic<bool> pending_{false};
    // Serialises arming, so that schedule never finds a timer to replace.
    std::mutex armMutex_;
};

}  // namespace Music
