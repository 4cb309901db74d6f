#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace Music {

// The listeners of a manager. They are called without any lock of the set
// held, so a listener may call back into its manager or remove itself; once
// remove() has returned, the listener is not called again: remove() waits
// for a call of that listener running on another thread. Hence never remove
// a listener while holding a lock that the listener takes in its calls.
template <class Listener>
class ListenerSet {
public:
    void add(Listener* listener) {
        std::lock_guard<std::mutex> lock(mutex_);
        listeners_.insert(listener);
    }

    void remove(Listener* listener) {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(mutex_);
        listeners_.erase(listener);
        idle_.wait(lock, [&] {
            return std::none_of(calls_.begin(), calls_.end(), [&](const Call& call) {
                return call.first == listener && call.second != self;
            });
        });
    }

    // Calls the function with every listener still registered when its turn
    // comes.
    template <class Function>
    void notify(Function function) {
        std::vector<Listener*> snapshot;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            snapshot.assign(listeners_.begin(), listeners_.end());
        }
        const std::thread::id self = std::this_thread::get_id();
        for (Listener* listener : snapshot) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (listeners_.count(listener) == 0)
                    continue;
                calls_.emplace_back(listener, self);
            }
            struct Done {
                ListenerSet& set;
                Call call;
                // Told under the lock: once remove() has seen the call end,
                // the set may be destroyed, and this thread must not touch
                // it after.
                ~Done() {
                    std::lock_guard<std::mutex> lock(set.mutex_);
                    set.calls_.erase(std::find(set.calls_.begin(), set.calls_.end(), call));
                    set.idle_.notify_all();
                }
            } done{*this, Call(listener, self)};
            function(listener);
        }
    }

private:
    using Call = std::pair<Listener*, std::thread::id>;

    std::mutex mutex_;
    std::condition_variable idle_;
    std::set<Listener*> listeners_;
    // The calls running now, with their threads.
    std::vector<Call> calls_;
};

}  // namespace Music
