#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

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

    // True once the gate opened; false when the time-out passed first.
    bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrivals_;
        return condition_.wait_for(lock, timeout, [this] { return open_; });
    }

    // How many waits have come to the gate so far.
    int arrivals() {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrivals_;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool open_ = false;
    int arrivals_ = 0;
};

}  // namespace testsupport
