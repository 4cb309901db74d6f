#include "music/sync/tasks/CompoundSyncTask.h"

#include "music/sync/tasks/UploadAudioDataTask.h"

#include <algorithm>
#include <utility>

namespace Music {

namespace {

// The most entries after the running one whose uploads are encoded ahead.
// Short tracks are encoded whole long before their turn and their threads
// end, so the window must hold more tracks than there are cores, with some to
// spare for the moments the upload falls behind: four left cores idle. Eight
// keep a machine of up to eight cores busy.
constexpr size_t kMostPreparedAhead = 8;
// What the encodings ahead may hold stays within this as well, so that long
// tracks keep the memory of a window of four: four tracks of over 100 seconds,
// each holding its read-ahead's 4 MiB, fill it.
constexpr uint64_t kMostBytesHeldAhead = 16 * 1024 * 1024;

void prepareEntry(const MV::CompoundTask::Entry& entry) {
    if (const auto upload = std::dynamic_pointer_cast<UploadAudioDataTask>(entry.task))
        upload->prepare();
    else if (const auto compound = std::dynamic_pointer_cast<CompoundSyncTask>(entry.task))
        compound->prepare();
}

uint64_t bytesHeldBy(const MV::CompoundTask::Entry& entry) {
    if (const auto upload = std::dynamic_pointer_cast<UploadAudioDataTask>(entry.task))
        return upload->bytesHeldAhead();
    if (const auto compound = std::dynamic_pointer_cast<CompoundSyncTask>(entry.task))
        return compound->bytesHeldAhead();
    return 0;
}

void discardEntry(const MV::CompoundTask::Entry& entry) {
    if (const auto upload = std::dynamic_pointer_cast<UploadAudioDataTask>(entry.task))
        upload->discardPreparation();
    else if (const auto compound = std::dynamic_pointer_cast<CompoundSyncTask>(entry.task))
        compound->discardPreparation();
}

}  // namespace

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
    discardPreparation();
    return status;
}

void CompoundSyncTask::prepare() {
    if (inner_ && inner_->state() == State::NotStarted) {
        for (const MV::CompoundTask::Entry& entry : inner_->entries())
            prepareEntry(entry);
    }
}

void CompoundSyncTask::discardPreparation() {
    if (!inner_)
        return;
    for (const MV::CompoundTask::Entry& entry : inner_->entries())
        discardEntry(entry);
}

uint64_t CompoundSyncTask::bytesHeldAhead() const {
    uint64_t bytes = 0;
    if (inner_) {
        for (const MV::CompoundTask::Entry& entry : inner_->entries())
            bytes += bytesHeldBy(entry);
    }
    return bytes;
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
    const std::vector<Entry>& all = entries();
    const size_t index = static_cast<size_t>(&entry - all.data());
    const size_t end = std::min(all.size(), index + 1 + kMostPreparedAhead);
    preparedEnd_ = std::max(preparedEnd_, index + 1);
    uint64_t held = 0;
    for (size_t ahead = index + 1; ahead < preparedEnd_; ++ahead)
        held += bytesHeldBy(all[ahead]);
    for (; preparedEnd_ < end; ++preparedEnd_) {
        const uint64_t more = bytesHeldBy(all[preparedEnd_]);
        // The next entry is prepared however much it holds.
        if (preparedEnd_ > index + 1 && held + more > kMostBytesHeldAhead)
            break;
        held += more;
        prepareEntry(all[preparedEnd_]);
    }
    if (const std::shared_ptr<CompoundSyncTask> owner = owner_.lock())
        owner->taskStarted(entry);
}

void CompoundSyncTask::InnerTask::taskFinished(const Entry& entry) {
    if (const std::shared_ptr<CompoundSyncTask> owner = owner_.lock())
        owner->taskFinished(entry);
}

}  // namespace Music
