/*
 * Runs a pending call on a thread of its own once its interval has passed. The methods that change
 * the pending call do so under the mutex, raise the change counter and wake the thread, which then
 * reads the state anew. A call runs once: run takes it out of the shared data first, so repeating
 * it needs another schedule.
 */
#include "webdav/HeartbeatLoop.h"

#include <chrono>

namespace WebDav {

std::shared_ptr<Connection::HeartbeatLoop> Connection::HeartbeatLoop::create() {
    return std::make_shared<HeartbeatLoop>();
}

Connection::HeartbeatLoop::HeartbeatLoop() : data_(std::make_shared<HeartbeatData>()) {
    thread_ = std::thread(&HeartbeatLoop::run, data_);
}

Connection::HeartbeatLoop::~HeartbeatLoop() {
    stop();
    // A thread cannot join itself; the join would fail with an exception.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

bool Connection::HeartbeatLoop::schedule(const Function& function, uint64_t intervalMs) {
    {
        std::lock_guard<std::mutex> lock(data_->mutex);
        if (!function || data_->stopped)
            return false;
        data_->function = function;
        data_->intervalMs = intervalMs;
        ++data_->changes;
    }
    data_->condition.notify_all();
    return true;
}

void Connection::HeartbeatLoop::cancel() {
    // Declared outside the locked block, so the function and whatever it holds are destroyed after
    // the mutex is released.
    Function dropped;
    {
        std::lock_guard<std::mutex> lock(data_->mutex);
        if (data_->stopped)
            return;
        dropped.swap(data_->function);
        data_->intervalMs = 0;
        ++data_->changes;
    }
    data_->condition.notify_all();
}

void Connection::HeartbeatLoop::stop() {
    Function dropped;
    {
        std::lock_guard<std::mutex> lock(data_->mutex);
        data_->stopped = true;
        dropped.swap(data_->function);
        data_->intervalMs = 0;
        ++data_->changes;
    }
    data_->condition.notify_all();
}

void Connection::HeartbeatLoop::run(const std::shared_ptr<HeartbeatData>& data) {
    std::unique_lock<std::mutex> lock(data->mutex);
    for (;;) {
        if (data->stopped)
            return;
        if (!data->function) {
            data->condition.wait(lock);
            continue;
        }
        if (data->intervalMs > 0) {
            const uint64_t seen = data->changes;
            // The counter comparison filters out spurious wake-ups. A schedule 3 s into a 10 s
            // wait changes it, and the loop starts over with the new interval in full.
            const bool changed = data->condition.wait_for(lock, std::chrono::milliseconds(data->intervalMs),
                                                          [&] { return data->changes != seen; });
            if (changed)
                continue;
        }
        Function call;
        call.swap(data->function);
        data->intervalMs = 0;
        // The call runs unlocked, so it may use schedule or cancel itself; a call scheduled
        // meanwhile stays pending for the next round.
        lock.unlock();
        call();
        // Dropping the call may drop the last hold on the sender, and with it
        // this loop; only the shared data is touched from here on.
        call = nullptr;
        lock.lock();
    }
}

}  // namespace WebDav
