/*
 * Blocks four signals in the calling thread, where they stay pending until one of the waits takes
 * them, so no signal handler is needed.
 */
#include "tests/peers/PeerSignals.h"

#include <pthread.h>

namespace testpeers {

PeerSignals::PeerSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGUSR1);
    sigaddset(&signals_, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

int PeerSignals::wait() {
    int signal = 0;
    sigwait(&signals_, &signal);
    return signal;
}

int PeerSignals::wait(std::chrono::milliseconds timeout) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    // The nanoseconds must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    const timespec interval{static_cast<time_t>(seconds.count()),
                            static_cast<long>(std::chrono::nanoseconds(timeout - seconds).count())};
    const int signal = sigtimedwait(&signals_, nullptr, &interval);
    // An interrupted wait gives -1 just as a timeout does, so 0 can come early.
    return signal > 0 ? signal : 0;
}

}  // namespace testpeers
