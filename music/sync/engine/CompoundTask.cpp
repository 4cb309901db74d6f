/*
 * Adds up the sub-tasks' totals at construction, then performs them one by one, turning each count
 * into a position in that sum. The callback handed to a sub-task returns the caller's answer, so a
 * Cancel travels down to the task at work.
 */
#include "music/sync/engine/CompoundTask.h"

#include <utility>

namespace MV {

// The base is built before entries_, so the sum is taken before the vector is moved from.
CompoundTask::CompoundTask(std::vector<Entry> entries) : Task(totalOf(entries)), entries_(std::move(entries)) {}

uint64_t CompoundTask::totalOf(const std::vector<Entry>& entries) {
    uint64_t total = 0;
    for (const Entry& entry : entries) {
        if (entry.task)
            total += entry.task->progress().total;
    }
    return total;
}

Task::Status CompoundTask::run(const ProgressCallback& progress) {
    const std::shared_ptr<CompoundTask> self = std::static_pointer_cast<CompoundTask>(shared_from_this());
    uint64_t offset = 0;
    for (const Entry& entry : entries_) {
        if (!entry.task)
            continue;
        // With totals 30 and 70 the second task's range is 30 to 100, so its count of 20 is
        // reported as 50.
        const uint64_t start = offset;
        offset += entry.task->progress().total;
        const uint64_t end = offset;
        taskStarted(entry);

        const Status status = entry.task->perform([self, progress, start, end](const Progress& sub) {
            uint64_t completed = start + sub.completed;
            if (completed > end)
                completed = end;
            if (completed < start)
                completed = start;
            if (!progress)
                return CancellationResult::Continue;
            return progress(Progress{self->progress().total, completed});
        });
        taskFinished(entry);

        switch (status) {
        case Status::CommunicationFailure:
            taskFailed(entry);
            return status;
        case Status::Failed:
            if (entry.stopOnFailure) {
                taskFailed(entry);
                return status;
            }
            // Leaves only the switch: the loop goes on, and the whole can still end in Success.
            break;
        case Status::Cancelled:
            return status;
        case Status::Success:
            break;
        }
    }
    return Status::Success;
}

}  // namespace MV
