/*
 * Counts how deep the mutex is held and, when the count returns to 0 after an announcement, has
 * the releasing thread run the queued callbacks once the mutex is free.
 */
#include "toolkit/AnnouncingMutex.h"

#include <utility>

namespace MV {

void AnnouncingMutex::lock() {
    mutex_.lock();
    ++depth_;
}

void AnnouncingMutex::unlock() {
    bool deliverNow = false;
    if (--depth_ == 0) {
        // Read and reset before the unlock, since another thread may change the flag right after
        // it.
        deliverNow = announced_;
        announced_ = false;
    }
    mutex_.unlock();
    if (deliverNow)
        deliver();
}

void AnnouncingMutex::announce(std::function<void()> announcement) {
    // When the caller holds nothing, this guard is the outermost holder, so its release makes the
    // announcement.
    std::lock_guard<AnnouncingMutex> lock(*this);
    {
        std::lock_guard<std::mutex> queueLock(queueMutex_);
        queue_.push_back(std::move(announcement));
    }
    announced_ = true;
}

void AnnouncingMutex::deliver() {
    std::unique_lock<std::mutex> lock(queueMutex_);
    if (delivering_)
        return;
    delivering_ = true;
    // A listener that throws must not leave the announcements stuck.
    struct Done {
        AnnouncingMutex& owner;
        std::unique_lock<std::mutex>& lock;
        ~Done() {
            // A throw from the announcement arrives here with the queue unlocked, and delivering_
            // is guarded by that lock.
            if (!lock.owns_lock())
                lock.lock();
            owner.delivering_ = false;
        }
    } done{*this, lock};
    while (!queue_.empty()) {
        std::function<void()> announcement = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        announcement();
        // What the announcement holds goes without the queue's lock too.
        announcement = nullptr;
        lock.lock();
    }
}

}  // namespace MV
