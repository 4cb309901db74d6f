#pragma once

#include <functional>

namespace platform {

// Catches the exit() a library makes while the program runs its windows:
// the window system's libraries end the process with exit(1) from wherever
// they notice that the display went away, deep inside a window's paint or
// creation, or on another thread. Running the static objects' destructors
// from there would destroy windows and services that the interrupted code
// and the program's threads still use. While armed, such an exit calls the
// handler instead, once, and the process then ends at once (_exit) with the
// status the handler returns, before any object with static storage goes.
//
// On the arming thread the catch comes first thing in exit(), as that
// thread's thread-local objects are destroyed; on other threads it comes
// among the exit handlers, after the static objects made since the arming
// (a library that says before its exit() calls exitProcess instead). Armed
// from construction to destruction, on the thread that runs the windows;
// one object at a time.
class UnplannedExit {
public:
    // Says with which status the process ends; called on the exiting thread.
    using Handler = std::function<int()>;

    explicit UnplannedExit(Handler handler);
    ~UnplannedExit();
    UnplannedExit(const UnplannedExit&) = delete;
    UnplannedExit& operator=(const UnplannedExit&) = delete;

    // Ends the process as an exit() while armed does, on any thread; a plain
    // exit() when nothing is armed. For a library's own notice that it is
    // about to end the process.
    [[noreturn]] static void exitProcess(int status);

private:
    Handler handler_;
};

}  // namespace platform
