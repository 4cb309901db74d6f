#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Holds threads back until the test opens it. A wait gives up after a
// generous time-out, so a fault shows as a failure rather than a hang.
class Gate {
public:
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        condition_.notify_all();
    }

    bool wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        return condition_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool open_ = false;
};
