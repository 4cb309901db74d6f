#pragma once

#include "webdav/Connection.h"
#include "webdav/Result.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace WebDav {

// One thread that runs the pending call of a sender (its ping) once the
// interval has passed without a change. The thread shares only the loop's
// data, so the loop may go while the thread finishes.
class Connection::HeartbeatLoop {
public:
    using Function = std::function<Result<>()>;

    // Starts the thread.
    static std::shared_ptr<HeartbeatLoop> create();

    HeartbeatLoop();
    // Stops the thread and joins it, unless the loop goes on that thread
    // itself (its last call held the owner), which then ends on its own.
    ~HeartbeatLoop();
    HeartbeatLoop(const HeartbeatLoop&) = delete;
    HeartbeatLoop& operator=(const HeartbeatLoop&) = delete;

    // Replaces any pending call and starts its interval afresh; false, with
    // nothing changed, for an empty function or a stopped loop.
    bool schedule(const Function& function, uint64_t intervalMs);
    // Drops the pending call.
    void cancel();
    // Drops the pending call and ends the thread; final.
    void stop();

private:
    struct HeartbeatData {
        std::mutex mutex;
        std::condition_variable condition;
        Function function;
        uint64_t intervalMs = 0;
        bool stopped = false;
        uint64_t changes = 0;  // counts schedule, cancel and stop, so a wake-up can tell one happened
    };

    static void run(const std::shared_ptr<HeartbeatData>& data);

    std::shared_ptr<HeartbeatData> data_;
    std::thread thread_;
};

}  // namespace WebDav
