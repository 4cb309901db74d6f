#pragma once

#include <chrono>
#include <functional>

namespace platform {

// Catches the exit() a library makes while the program runs its windows:
// the window system's libraries end the process with exit(1) from wherever
// they notice that the display went away, deep inside a window's paint or
// creation, or on another thread. Running the static objects' destructors
// from there would destroy windows and services that the interrupted code
// and the program's threads still use. While armed, such an exit calls the
// handler instead, once, does the handler's last work for at most the
// patience, and then ends the process at once (_exit) with the status the
// handler chose.
//
// On the arming thread the catch comes first thing in exit(), as that
// thread's thread-local objects are destroyed; a library that says before
// its exit() calls exitProcess instead, on any thread. An exit() on another
// thread is caught among the exit handlers, after the objects with static
// storage made since the arming are gone: the handler is told, and must
// then keep to what was made before the arming. Armed from construction to
// destruction, on the thread that runs the windows; one object at a time.
class UnplannedExit {
public:
    enum class Statics {
        // Every object with static storage is still there.
        Intact,
        // Those made since the arming may have been destroyed.
        MadeSinceArmingGone,
    };

    struct Ending {
        int status = 1;
        // Runs on the exiting thread; the process ends when it returns or
        // when the patience has passed, whichever comes first. May be empty.
        std::function<void()> lastWork;
    };

    // Says how the process ends; called on the exiting thread, and quick:
    // the patience starts when it returns.
    using Handler = std::function<Ending(Statics)>;

    UnplannedExit(Handler handler, std::chrono::milliseconds patience);
    ~UnplannedExit();
    UnplannedExit(const UnplannedExit&) = delete;
    UnplannedExit& operator=(const UnplannedExit&) = delete;

    // Ends the process as an exit() while armed does, on any thread; a plain
    // exit() when nothing is armed. For a library's own notice that it is
    // about to end the process.
    [[noreturn]] static void exitProcess(int status);

    // Ends the process at once (_exit) with the ending's status, after its
    // last work and the lines stdio still holds, waiting for those at most
    // the patience. For an end that must not run the destructors.
    [[noreturn]] static void endProcess(const Ending& ending, std::chrono::milliseconds patience);

private:
    // The hooks in exit() that reach end().
    friend struct UnplannedExitCatch;

    [[noreturn]] void end(Statics statics) const;

    Handler handler_;
    std::chrono::milliseconds patience_;
};

}  // namespace platform
