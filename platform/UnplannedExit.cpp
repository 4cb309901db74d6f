#include "platform/UnplannedExit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// Trivially destructible, so that both catches can read them at any point of
// the exit.
std::atomic<const UnplannedExit*> armed{nullptr};
std::atomic<bool> ending{false};

}  // namespace

struct UnplannedExitCatch {
    static void catchExit(UnplannedExit::Statics statics) {
        if (const UnplannedExit* unplanned = armed.load())
            unplanned->end(statics);
    }
};

namespace {

// Its destructor runs when the arming thread calls exit(), before any static
// object is destroyed; on a normal end the catch is disarmed by then.
struct ThreadEnd {
    ~ThreadEnd() { UnplannedExitCatch::catchExit(UnplannedExit::Statics::Intact); }
};

void onExit(int, void*) {
    UnplannedExitCatch::catchExit(UnplannedExit::Statics::MadeSinceArmingGone);
}

// Ends the process with the status once the patience has passed, whatever
// the exiting thread is still waiting for (a full pipe, a disk, a lock).
// Never joined: the process ends with it.
bool startDeadline(std::chrono::milliseconds patience, int status) {
    try {
        std::thread([patience, status] {
            std::this_thread::sleep_for(patience);
            ::_exit(status);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

UnplannedExit::UnplannedExit(Handler handler, std::chrono::milliseconds patience)
    : handler_(std::move(handler)), patience_(patience) {
    static thread_local ThreadEnd threadEnd;
    (void)&threadEnd;
    static std::once_flag registered;
    std::call_once(registered, [] { ::on_exit(&onExit, nullptr); });
    armed = this;
}

UnplannedExit::~UnplannedExit() {
    armed = nullptr;
}

void UnplannedExit::end(Statics statics) const {
    // A second exit on another thread waits for the first one's end.
    if (ending.exchange(true)) {
        for (;;)
            ::pause();
    }
    endProcess(handler_(statics), patience_);
}

void UnplannedExit::endProcess(const Ending& ending, std::chrono::milliseconds patience) {
    // Without a deadline nothing more is done: the end must not wait.
    if (startDeadline(patience, ending.status)) {
        if (ending.lastWork)
            ending.lastWork();
        // Lines still buffered by stdio; a reader that does not read holds
        // this up only until the deadline.
        std::fflush(nullptr);
    }
    ::_exit(ending.status);
}

void UnplannedExit::exitProcess(int status) {
    UnplannedExitCatch::catchExit(Statics::Intact);
    std::exit(status);
}

}  // namespace platform
