#pragma once

#include <functional>

// The saves that parts of the program queue to write behind, within reach of
// the end that runs no destructors (platform::UnplannedExit): each part
// registers, for as long as it lives, how to write what it has queued, and
// that end writes them all before the process goes. Its state is constant-
// initialised and never destroyed, so it is there at any point of an exit.
class PendingSaves {
public:
    // One part's registration, from construction to destruction.
    class Registration {
    public:
        // writeNow writes what the part has queued and not written yet, on
        // the calling thread, and returns once it is written.
        explicit Registration(std::function<void()> writeNow);
        // Waits for a writeAll under way.
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        friend class PendingSaves;

        std::function<void()> writeNow_;
        Registration* previous_ = nullptr;
        Registration* next_ = nullptr;
    };

    // Writes what every registered part has queued, in the order the parts
    // registered, on the calling thread.
    static void writeAll();
};
