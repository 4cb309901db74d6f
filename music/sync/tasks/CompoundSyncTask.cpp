#include "music/sync/tasks/CompoundSyncTask.h"

#include <utility>

namespace Music {

CompoundSyncTask::CompoundSyncTask(std::shared_ptr<InnerTask> inner)
    : SyncTask(inner ? inner->progress().total : 0), inner_(std::move(inner)) {}

std::optional<int> CompoundSyncTask::error() const {
    if (!inner_ || !inner_->failedTask())
        return std::nullopt;
    return inner_->failedTask()->error();
}

CompoundSyncTask::Status CompoundSyncTask::run(const MV::ProgressCallback& progress) {
    if (!inner_)
        return Status::Success;
    inner_->owner_ = std::static_pointer_cast<CompoundSyncTask>(shared_from_this());
    const Status status = inner_->perform(progress);
    inner_->owner_.reset();
    return status;
}

std::shared_ptr<CompoundSyncTask::InnerTask> CompoundSyncTask::InnerTask::create(const std::vector<Entry>& entries) {
    std::vector<Entry> kept;
    for (const Entry& entry : entries) {
        if (entry.task)
            kept.push_back(entry);
    }
    return std::shared_ptr<InnerTask>(new InnerTask(std::move(kept)));
}

CompoundSyncTask::InnerTask::InnerTask(std::vector<Entry> entries) : MV::CompoundTask(std::move(entries)) {}

void CompoundSyncTask::InnerTask::taskFailed(const Entry& entry) {
    failedTask_ = std::dynamic_pointer_cast<SyncTask>(entry.task);
}

void CompoundSyncTask::InnerTask::taskStarted(const Entry& entry) {
    if (const std::shared_ptr<CompoundSyncTask> owner = owner_.lock())
        owner->taskStarted(entry);
}

void CompoundSyncTask::InnerTask::taskFinished(const Entry& entry) {
    if (const std::shared_ptr<CompoundSyncTask> owner = owner_.lock())
        owner->taskFinished(entry);
}

}  // namespace Music
