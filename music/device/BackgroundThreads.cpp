#include "music/device/BackgroundThreads.h"

#include <cstdlib>
#include <system_error>
#include <utility>

namespace Music {

BackgroundThreads& BackgroundThreads::instance() {
    // Never destroyed: a thread that a program leaving early did not wait
    // for still counts itself out as the program's statics go.
    static BackgroundThreads* const threads = [] {
        auto* made = new BackgroundThreads();
        // A thread whose job ended after the last wait is joined as the
        // process leaves, so that no finished thread is left unjoined.
        std::atexit([] { instance().joinDone(); });
        return made;
    }();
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
    // The list keeps only threads still running, or just done.
    joinDone();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto entry = threads_.emplace(threads_.end());
    try {
        entry->thread = std::thread([this, entry, job = std::move(job)]() mutable {
            job();
            job = nullptr;
            {
                std::lock_guard<std::mutex> done(mutex_);
                entry->done = true;
                --running_;
            }
            idle_.notify_all();
        });
    } catch (const std::system_error&) {
        threads_.erase(entry);
        return false;
    }
    ++running_;
    return true;
}

bool BackgroundThreads::waitUntilIdle(std::chrono::milliseconds timeout) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!idle_.wait_for(lock, timeout, [this] { return running_ == 0; }))
            return false;
    }
    joinDone();
    return true;
}

void BackgroundThreads::release() {
    bool idle = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        idle = --running_ == 0;
    }
    if (idle)
        idle_.notify_all();
}

void BackgroundThreads::joinDone() {
    std::list<Thread> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto entry = threads_.begin(); entry != threads_.end();) {
            const auto next = std::next(entry);
            if (entry->done)
                done.splice(done.end(), threads_, entry);
            entry = next;
        }
    }
    for (Thread& thread : done)
        thread.thread.join();
}

}  // namespace Music
