#pragma once

#include <memory>

namespace Music {

// A music service of a watch: at most one job at a time on the device's
// service run loop, announced to listeners at every change of state.
class Service : public std::enable_shared_from_this<Service> {
public:
    enum State : int {
        // Nothing is scheduled or running; a run may be scheduled.
        Idle = 0,
        // A job waits on the run loop.
        Scheduled = 1,
        // The job's run executes on the run-loop thread.
        Running = 2,
        // Final: the service schedules nothing more.
        Stopped = 3,
    };

    // A run is scheduled or running.
    static bool isActive(State state) { return state == Scheduled || state == Running; }

    virtual ~Service() = default;
    virtual State state() const = 0;
};

}  // namespace Music
