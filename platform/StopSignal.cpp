#include "platform/StopSignal.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> writeEnd{-1};
struct sigaction previous[sizeof(Signals) / sizeof(Signals[0])];
// Handlers that have begun and not yet written.
std::atomic<int> handling{0};
// How long a look goes on finding nothing before it says no stop is coming.
constexpr std::chrono::milliseconds HandlerEntryAllowance{20};

void onSignal(int) {
    handling.fetch_add(1);
    int saved = errno;
    int fd = writeEnd.load();
    if (fd >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
    handling.fetch_sub(1);
}

}  // namespace

StopSignal::StopSignal() {
    if (writeEnd.load() >= 0)
        return;
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    writeEnd = pipe_[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < sizeof(Signals) / sizeof(Signals[0]); ++i)
        ::sigaction(Signals[i], &action, &previous[i]);
}

StopSignal::~StopSignal() {
    if (pipe_[0] < 0)
        return;
    for (std::size_t i = 0; i < sizeof(Signals) / sizeof(Signals[0]); ++i)
        ::sigaction(Signals[i], &previous[i], nullptr);
    writeEnd = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

bool StopSignal::take() {
    if (pipe_[0] < 0)
        return false;
    bool requested = false;
    char buffer[16];
    while (::read(pipe_[0], buffer, sizeof(buffer)) > 0)
        requested = true;
    return requested;
}

bool StopSignal::pending() const {
    if (pipe_[0] < 0)
        return false;
    // The looks follow the signal's way: come to the process, taken by a
    // thread, written by that thread's handler. A signal that leaves a
    // place after its look is found at the next one; a handler under way
    // is waited for, as it does not wait for anything itself. One step is
    // seen nowhere: a thread has taken the signal from the process and not
    // yet begun its handler, a moment longer when the machine holds that
    // thread back. The looks are repeated for a while to cover it.
    const auto until = std::chrono::steady_clock::now() + HandlerEntryAllowance;
    do {
        if (arriving())
            return true;
        while (handling.load() > 0)
            std::this_thread::yield();
        pollfd readable{pipe_[0], POLLIN, 0};
        if (::poll(&readable, 1, 0) == 1 && (readable.revents & POLLIN) != 0)
            return true;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

bool StopSignal::arriving() {
    // sigpending() shows only the signals the calling thread blocks; the
    // signals given to the process, or to this thread, and not handled yet
    // are in the status file.
    std::ifstream status("/proc/thread-self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("ShdPnd:", 0) != 0 && line.rfind("SigPnd:", 0) != 0)
            continue;
        const unsigned long long pendingSet = std::strtoull(line.c_str() + 7, nullptr, 16);
        for (int signal : Signals) {
            if (pendingSet & (1ULL << (signal - 1)))
                return true;
        }
    }
    return false;
}

}  // namespace platform
