#include "music/device/BackgroundThreads.h"

#include <system_error>
#include <thread>
#include <utility>

namespace Music {

BackgroundThreads& BackgroundThreads::instance() {
    // Never destroyed: a thread that a program leaving early did not wait
    // for still counts itself out as the program's statics go.
    static BackgroundThreads* const threads = new BackgroundThreads();
    return *threads;
}

std::shared_ptr<void> BackgroundThreads::hold() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++running_;
    }
    return std::shared_ptr<void>(nullptr, [this](void*) { release(); });
}

bool BackgroundThreads::run(std::function<void()> job) {
    std::shared_ptr<void> counted = hold();
    try {
        std::thread([counted, job = std::move(job)]() mutable {
            job();
            job = nullptr;
            counted.reset();
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool BackgroundThreads::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return running_ == 0; });
}

void BackgroundThreads::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--running_ == 0)
        idle_.notify_all();
}

}  // namespace Music
