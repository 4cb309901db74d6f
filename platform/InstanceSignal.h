#pragma once

#include "platform/PipeHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// The notice one instance of the program sends to the running one, in the
// way of a registered window message broadcast: one message carrying two
// numbers (wParam, lParam) over a socket of the user's runtime folder
// (PipeHandle: mode 0600, a peer of another user refused). The running
// instance listens; every notice it receives reaches the handler once, on
// the listener's own thread.
class InstanceSignal {
public:
    using Handler = std::function<void(uintptr_t wParam, intptr_t lParam)>;

    // Listens under the name (a pipe name, see PipeHandle::socketPath);
    // isListening() tells whether that worked.
    InstanceSignal(const std::string& name, Handler handler);
    // Stops listening and joins the listener's thread.
    ~InstanceSignal();
    InstanceSignal(const InstanceSignal&) = delete;
    InstanceSignal& operator=(const InstanceSignal&) = delete;

    bool isListening() const { return thread_.joinable(); }

    // Sends one notice to the instance listening under the name; false when
    // none listens or the notice could not be written.
    static bool send(const std::string& name, uintptr_t wParam, intptr_t lParam);

private:
    void run();

    Handler handler_;
    std::unique_ptr<PipeHandle::Listener> listener_;
    std::mutex lock_;
    PipeHandle* current_ = nullptr;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace platform
