#pragma once

#include "music/sync/engine/Progress.h"
#include "toolkit/CancellationResult.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace MV {

// One piece of sync work, run once through perform: it reports progress in
// work units out of a total fixed at construction, learns of cancellation
// from its progress callback's answer, and ends with one outcome. Tasks live
// in shared pointers and run on the caller's thread without locks.
class Task : public std::enable_shared_from_this<Task> {
public:
    enum class Status : int {
        Success = 0,
        // A parent may go on with other work.
        Failed = 1,
        // The link to the watch failed; every parent stops.
        CommunicationFailure = 2,
        Cancelled = 3,
    };

    enum class State : int32_t {
        NotStarted = 0,
        Running = 1,
        Succeeded = 2,
        Failed = 3,
        Cancelled = 4,
    };

    explicit Task(uint64_t total);
    virtual ~Task();

    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    State state() const { return state_; }
    const Progress& progress() const { return progress_; }

    // Taken only before the task starts.
    void setStartCallback(std::function<void()> callback);
    // Taken only until the task has ended.
    void setCompletionCallback(std::function<void()> callback);

    // Runs the task, or answers the outcome of its earlier run (a task that
    // failed answers CommunicationFailure, whatever failure it had). Both
    // callbacks are dropped when it returns.
    Status perform(const ProgressCallback& callback);

    // Records the completed count (never lowered, never above the total) and
    // passes the progress to the callback; answers Cancel when not running.
    CancellationResult reportProgress(const ProgressCallback& callback, uint64_t completed);

protected:
    // Called by perform once the state tells the outcome.
    virtual void afterRun() {}

    virtual Status run(const ProgressCallback& progress) = 0;

private:
    State state_ = State::NotStarted;
    Progress progress_;
    std::function<void()> startCallback_;
    std::function<void()> completionCallback_;
};

}  // namespace MV
