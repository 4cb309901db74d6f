#pragma once

#include <chrono>

#include <signal.h>

namespace testpeers {

// The signals a peer program ends by (SIGTERM, SIGINT) or acts on (SIGUSR1,
// SIGUSR2), blocked from construction so that only the program's own waits
// take them.
// Made in main before any thread starts: threads inherit the blocked set.
class PeerSignals {
public:
    PeerSignals();

    // The next of the signals.
    int wait();
    // The next of the signals, or 0 when none came within the time.
    int wait(std::chrono::milliseconds timeout);

private:
    sigset_t signals_;
};

}  // namespace testpeers
