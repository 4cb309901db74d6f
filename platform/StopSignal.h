#pragma once

namespace platform {

// The session's request that the program end (SIGTERM, SIGINT, SIGHUP), as
// a readable descriptor, so that the program can leave its event loop and
// shut down in order instead of dying on the signal. One object at a time
// installs the handlers; the destructor puts the previous ones back.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Becomes readable when a stop was requested; -1 when nothing is installed.
    int descriptor() const { return pipe_[0]; }
    // Empties the descriptor; true when a stop had been requested.
    bool take();
    // Whether a stop was requested and not taken yet, or its signal has come
    // to the process and waits for a thread to run the handler, or the
    // handler runs; leaves it there. A thread that sees the display go away
    // may run before the one the signal was given to, or beside it. Finding
    // no stop takes a few milliseconds.
    bool pending() const;

private:
    // Whether one of the stop signals has come to the process and no thread
    // has run its handler yet.
    static bool arriving();

    int pipe_[2] = {-1, -1};
};

}  // namespace platform
