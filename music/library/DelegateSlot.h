#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Music {

// The one delegate of an object. It is called without any lock of the slot
// held, so that it may call back into its object or take locks that others
// hold while they call the object. Once set() has returned, the delegate it
// replaced is not called again: set() waits for a call of it running on
// another thread. Hence never set the delegate while holding a lock that the
// delegate takes in its calls.
template <class Delegate>
class DelegateSlot {
public:
    void set(Delegate* delegate) {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(mutex_);
        delegate_ = delegate;
        idle_.wait(lock, [&] {
            return std::none_of(calls_.begin(), calls_.end(), [&](const Call& call) {
                return call.first != delegate && call.second != self;
            });
        });
    }

    // Calls the function with the delegate, if there is one.
    template <class Function>
    void call(Function function) {
        const std::thread::id self = std::this_thread::get_id();
        Delegate* delegate = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            delegate = delegate_;
            if (!delegate)
                return;
            calls_.emplace_back(delegate, self);
        }
        struct Done {
            DelegateSlot& slot;
            Call call;
            // Told under the lock: once the slot has seen the call end, it
            // may be destroyed, and this thread must not touch it after.
            ~Done() {
                std::lock_guard<std::mutex> lock(slot.mutex_);
                slot.calls_.erase(std::find(slot.calls_.begin(), slot.calls_.end(), call));
                slot.idle_.notify_all();
            }
        } done{*this, Call(delegate, self)};
        function(delegate);
    }

private:
    using Call = std::pair<Delegate*, std::thread::id>;

    std::mutex mutex_;
    std::condition_variable idle_;
    Delegate* delegate_ = nullptr;
    // The calls running now, with their threads.
    std::vector<Call> calls_;
};

}  // namespace Music
