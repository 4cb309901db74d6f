#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// Tells whether an object still answers other threads while it calls a
// listener: the listener probes the object from a thread of the probe's own,
// and the probe waits a generous moment for the answer. An object that held
// its lock around the call would keep the probe waiting until the listener
// returned. The threads are joined when the probe goes, after the listener
// returned, so a lock held over the call fails the test instead of hanging it.
class LockProbe {
public:
    ~LockProbe() { join(); }

    // Waits for every probe's call to return; the probed object must live
    // until then.
    void join() {
        std::lock_guard<std::mutex> lock(threadsMutex_);
        for (std::thread& thread : threads_)
            thread.join();
        threads_.clear();
    }

    // Calls the function on another thread and waits for it to return; true
    // when it did within the time-out.
    bool answers(std::function<void()> call, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        auto done = std::make_shared<Done>();
        std::lock_guard<std::mutex> threadsLock(threadsMutex_);
        threads_.emplace_back([call = std::move(call), done] {
            call();
            {
                std::lock_guard<std::mutex> lock(done->mutex);
                done->returned = true;
            }
            done->condition.notify_all();
        });
        std::unique_lock<std::mutex> lock(done->mutex);
        return done->condition.wait_for(lock, timeout, [&] { return done->returned; });
    }

private:
    struct Done {
        std::mutex mutex;
        std::condition_variable condition;
        bool returned = false;
    };

    std::mutex threadsMutex_;
    std::vector<std::thread> threads_;
};

}  // namespace testsupport
