#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace MV {

// The recursive mutex of an object whose listeners must never be called with
// it held. What the object announces while holding it waits until the
// outermost holder releases it; the releasing thread then makes the
// announcements with no lock held, in the order they were made, so a
// listener may call back into the object or into others that call the
// object under their own locks.
//
// One thread makes announcements at a time, which keeps their order across
// threads: a thread that releases the mutex while another is still making
// announcements leaves its own to that thread and returns at once. Nor does
// a thread that posted nothing make the announcements of others. An object
// lives while any of its calls runs, hence while its announcements are made:
// they may refer to the object itself.
class AnnouncingMutex {
public:
    AnnouncingMutex() = default;
    AnnouncingMutex(const AnnouncingMutex&) = delete;
    AnnouncingMutex& operator=(const AnnouncingMutex&) = delete;

    void lock();
    void unlock();

    // Made once the mutex is released by its outermost holder: at once when
    // the caller does not hold it.
    void announce(std::function<void()> announcement);

private:
    void deliver();

    std::recursive_mutex mutex_;
    // Both held by the mutex.
    int depth_ = 0;
    bool announced_ = false;

    std::mutex queueMutex_;
    std::deque<std::function<void()>> queue_;
    bool delivering_ = false;
};

}  // namespace MV
