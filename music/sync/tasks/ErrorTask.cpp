/*
 * Ignores the progress callback and returns the code given at creation as an error, without doing
 * any work.
 */
#include "music/sync/tasks/ErrorTask.h"

namespace Music {

std::shared_ptr<ErrorTask> ErrorTask::create(int code) {
    return std::shared_ptr<ErrorTask>(new ErrorTask(code));
}

ErrorTask::ErrorTask(int code) : BaseSyncTask<void>(0), code_(code) {}

ErrorTask::TaskResult ErrorTask::work(const MV::ProgressCallback&) {
    return TaskResult::fromError(code_);
}

}  // namespace Music
