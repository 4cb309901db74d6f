#include "platform/UnplannedExit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

// Trivially destructible, so that both catches can read them at any point of
// the exit.
std::atomic<const UnplannedExit::Handler*> armed{nullptr};
std::atomic<bool> ending{false};

[[noreturn]] void endNow(const UnplannedExit::Handler& handler) {
    // A second exit on another thread waits for the first one's end.
    if (ending.exchange(true)) {
        for (;;)
            ::pause();
    }
    const int status = handler();
    std::fflush(nullptr);
    ::_exit(status);
}

void catchExit() {
    if (const UnplannedExit::Handler* handler = armed.load())
        endNow(*handler);
}

// Its destructor runs when the arming thread calls exit(), before any static
// object is destroyed; on a normal end the catch is disarmed by then.
struct ThreadEnd {
    ~ThreadEnd() { catchExit(); }
};

void onExit(int, void*) {
    catchExit();
}

}  // namespace

UnplannedExit::UnplannedExit(Handler handler) : handler_(std::move(handler)) {
    static thread_local ThreadEnd threadEnd;
    (void)&threadEnd;
    static std::once_flag registered;
    std::call_once(registered, [] { ::on_exit(&onExit, nullptr); });
    armed = &handler_;
}

UnplannedExit::~UnplannedExit() {
    armed = nullptr;
}

void UnplannedExit::exitProcess(int status) {
    catchExit();
    std::exit(status);
}

}  // namespace platform
