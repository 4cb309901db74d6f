#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Music {

// Lets worker threads call into an object only while it lives. Callbacks that
// workers may still hold after their queue has stopped capture the gate (by
// shared pointer) and run through it; the object closes the gate first thing
// in its destructor, which waits for the calls already inside.
class WorkerGate {
public:
    // Runs the function unless the gate is closed; true when it ran.
    bool run(const std::function<void()>& function);

    // From here on nothing runs. Waits for the calls inside, except one made
    // on this very thread (an object released from inside its own callback).
    void close();

    bool isClosed();

    // The function made to run through the gate, for a callback of an
    // operation.
    template <class Function>
    static auto guard(const std::shared_ptr<WorkerGate>& gate, Function function) {
        return [gate, function](auto&&... arguments) {
            gate->run([&] { function(std::forward<decltype(arguments)>(arguments)...); });
        };
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    bool closed_ = false;
    std::vector<std::thread::id> inside_;
};

}  // namespace Music
