/*
 * Drives a task through its single run: perform moves the state from NotStarted to Running and on
 * to an end state, while run reports through a wrapper around reportProgress, which keeps the
 * recorded count and hands back the caller's answer.
 */
#include "music/sync/engine/Task.h"

#include <utility>

namespace MV {

Task::Task(uint64_t total) {
    progress_.total = total;
}

Task::~Task() = default;

void Task::setStartCallback(std::function<void()> callback) {
    if (state_ == State::NotStarted)
        startCallback_ = std::move(callback);
}

void Task::setCompletionCallback(std::function<void()> callback) {
    if (state_ == State::NotStarted || state_ == State::Running)
        completionCallback_ = std::move(callback);
}

Task::Status Task::perform(const ProgressCallback& callback) {
    switch (state_) {
    case State::Succeeded:
        return Status::Success;
    // State::Failed does not keep which failure it was; a CompoundTask that performs such a task
    // again therefore stops, whatever its entry's stopOnFailure says.
    case State::Failed:
        return Status::CommunicationFailure;
    case State::Cancelled:
        return Status::Cancelled;
    default:
        break;
    }

    state_ = State::Running;
    if (startCallback_)
        startCallback_();
    reportProgress(callback, 0);

    const std::shared_ptr<Task> self = shared_from_this();
    const Status status = run([self, callback](const Progress& progress) {
        return self->reportProgress(callback, progress.completed);
    });

    switch (status) {
    case Status::Success:
        // Reported while still running, so that the caller sees the whole.
        reportProgress(callback, progress_.total);
        state_ = State::Succeeded;
        break;
    case Status::Cancelled:
        state_ = State::Cancelled;
        break;
    default:
        state_ = State::Failed;
        break;
    }
    afterRun();
    if (completionCallback_)
        completionCallback_();
    // Dropping them frees what they captured, such as a shared pointer to this task, which would
    // otherwise keep it alive.
    startCallback_ = nullptr;
    completionCallback_ = nullptr;
    return status;
}

CancellationResult Task::reportProgress(const ProgressCallback& callback, uint64_t completed) {
    if (state_ != State::Running)
        return CancellationResult::Cancel;
    // With a total of 100 and 60 recorded, a report of 40 passes on 60 and a report of 150 passes
    // on 100.
    if (completed > progress_.total)
        progress_.completed = progress_.total;
    else if (completed > progress_.completed)
        progress_.completed = completed;
    if (!callback)
        return CancellationResult::Continue;
    return callback(progress_);
}

}  // namespace MV
