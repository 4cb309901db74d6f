#include "music/library/WorkerGate.h"

#include <algorithm>

namespace Music {

bool WorkerGate::run(const std::function<void()>& function) {
    const std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_)
            return false;
        inside_.push_back(self);
    }
    struct Leave {
        WorkerGate& gate;
        std::thread::id self;
        // Told under the lock: once close() has seen the worker leave,
        // the gate may be destroyed, and this thread must not touch it after.
        ~Leave() {
            std::lock_guard<std::mutex> lock(gate.mutex_);
            gate.inside_.erase(std::find(gate.inside_.begin(), gate.inside_.end(), self));
            gate.idle_.notify_all();
        }
    } leave{*this, self};
    function();
    return true;
}

void WorkerGate::close() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex_);
    closed_ = true;
    idle_.wait(lock, [&] {
        return std::all_of(inside_.begin(), inside_.end(), [&](std::thread::id id) { return id == self; });
    });
}

bool WorkerGate::isClosed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

}  // namespace Music
