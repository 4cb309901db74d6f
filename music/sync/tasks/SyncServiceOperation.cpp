/*
 * Carries one playlist's upload or removal through New, Ready, Running and Finished. prepare()
 * builds a plan against the watch's present copy, execute() takes a Ready plan once and performs
 * it, and callbacks from the plan write its progress into status_, which status() copies for
 * readers. mutex_ guards that shared state, but is released while a plan is built, while it runs
 * and while the caller's progress callback is called. cancel() and fail() can end an operation
 * before it starts; once it runs, a cancel is only a flag that the next progress report picks up.
 */
#include "music/sync/tasks/SyncServiceOperation.h"

#include "music/library/LocalPlaylist.h"
#include "music/library/MergedPlaylist.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/engine/SyncError.h"
#include "music/sync/tasks/FileTasksManager.h"
#include "music/sync/tasks/SyncPlaylistTask.h"
#include "music/sync/tasks/SyncTrackTask.h"
#include "toolkit/MVScopedRecursiveLock.h"
#include "webdav/Path.h"

#include <utility>

namespace Music {

namespace {

constexpr int kGenericFailure = static_cast<int>(SyncError::GenericFailure);
constexpr int kOperationCancelled = static_cast<int>(SyncError::Cancelled);

// The id of the playlist entry, not the key its audio file is named after.
const std::string& trackKey(const SyncTrackTask& track) {
    return track.track()->id.text;
}

}  // namespace

std::shared_ptr<SyncServiceOperation> SyncServiceOperation::createUpload(
    const std::shared_ptr<const LocalPlaylist>& playlist) {
    if (!playlist)
        return nullptr;
    return std::shared_ptr<SyncServiceOperation>(
        new SyncServiceOperation(playlist->description.identity.text, playlist));
}

// The null playlist marks a removal: cancel(), fallShort() and the folder noted by execute() all
// test playlist_ for it.
std::shared_ptr<SyncServiceOperation> SyncServiceOperation::createDelete(
    const std::shared_ptr<const RemotePlaylist>& playlist) {
    if (!playlist)
        return nullptr;
    return std::shared_ptr<SyncServiceOperation>(
        new SyncServiceOperation(playlist->description.identity.text, nullptr));
}

SyncServiceOperation::SyncServiceOperation(std::string identifier, std::shared_ptr<const LocalPlaylist> playlist)
    : identifier_(std::move(identifier)), playlist_(std::move(playlist)) {}

// During a run the reader replaces remotePlaylist in the returned copy alone; status_ keeps the
// one prepare() stored until execute() ends.
SyncServiceOperation::Status SyncServiceOperation::status() const {
    MVScopedRecursiveLock lock(mutex_);
    Status status = status_;
    if (remotePlaylistReader_)
        status.remotePlaylist = remotePlaylistReader_();
    return status;
}

std::string SyncServiceOperation::folderSentTo() const {
    MVScopedRecursiveLock lock(mutex_);
    return folderSentTo_;
}

void SyncServiceOperation::addPlannedFiles(RemovalGuard::Files& files) const {
    MVScopedRecursiveLock lock(mutex_);
    if (task_)
        task_->data()->files->addPlanned(files);
}

bool SyncServiceOperation::prepare(const std::shared_ptr<PersonalMusicCache>& cache,
                                   const std::shared_ptr<WebDav::RequestsSender>& sender,
                                   const std::shared_ptr<MV::Clock>& clock,
                                   const std::shared_ptr<ServerFailureStreak>& streak) {
    const std::shared_ptr<const RemotePlaylist> remote = cache ? cache->playlistWithIdentity(identifier_) : nullptr;
    // Compares pointers, so a new object for the watch's copy means a new plan even if its content
    // is equal. Without a task this is false, and an operation with nothing to transfer is
    // compared afresh at each prepare().
    const auto builtAgainst = [this, &remote]() { return task_ && task_->playlist()->remote == remote; };
    {
        MVScopedRecursiveLock lock(mutex_);
        if (status_.state == Running || status_.state == Finished || builtAgainst())
            return false;
    }

    // Building touches nothing shared, so the screens are not held up by it.
    std::shared_ptr<SyncPlaylistTask> built;
    const std::shared_ptr<MergedPlaylist> merged = MergedPlaylist::create(playlist_, remote);
    if (merged && merged->state != MergedPlaylist::InSync && merged->state != MergedPlaylist::NothingToSync)
        built = SyncPlaylistTask::build(merged, cache, sender, clock, streak);

    // The state may have moved while the lock was released: a cancel may have finished the
    // operation, or another prepare() may have stored a plan for the same copy, which is then kept
    // and this one dropped.
    MVScopedRecursiveLock lock(mutex_);
    if (status_.state == Running || status_.state == Finished)
        return false;
    if (builtAgainst()) {
        status_.state = Ready;
        return false;
    }
    status_.remotePlaylist = remote;
    remotePlaylistReader_ = nullptr;
    // A newly built task never equals the old one, so these match only when both are null: still
    // nothing to transfer, and no change to report.
    const bool changed = built != task_;
    if (changed) {
        task_ = built;
        status_.pendingTrackKeys.clear();
        status_.totalBytes = task_ ? task_->progress().total : 0;
        status_.doneBytes = task_ ? task_->progress().completed : 0;
        if (task_) {
            for (const std::shared_ptr<SyncTrackTask>& track : task_->trackTasks())
                status_.pendingTrackKeys.insert(trackKey(*track));
        }
    }
    status_.state = Ready;
    return changed;
}

// Returns the error of the run. An empty result also comes back when the operation was not Ready,
// so it alone does not show that anything was sent.
std::optional<int> SyncServiceOperation::execute(const MV::ProgressCallback& progress) {
    std::shared_ptr<SyncPlaylistTask> task;
    {
        MVScopedRecursiveLock lock(mutex_);
        if (status_.state != Ready)
            return std::nullopt;
        status_.state = Running;
        task = task_;
        if (!task) {
            // Nothing to transfer: done as soon as it is taken, so that the
            // screens never show it as transferring.
            status_.state = Finished;
            return std::nullopt;
        }
    }

    const std::shared_ptr<SyncServiceOperation> self = shared_from_this();
    for (const std::shared_ptr<SyncTrackTask>& track : task->trackTasks()) {
        track->setStartCallback([self, task, track]() { self->onTrackStarted(task, track); });
        track->setCompletionCallback([self, progress]() { self->onTrackFinished(progress); });
    }
    // Performed without the lock, as status() and cancel() must get through during the transfer.
    task->perform([self, progress](const MV::Progress& value) { return self->onTaskProgress(progress, value); });
    // The callbacks of tracks that never ran would hold the operation and
    // its task in a cycle.
    for (const std::shared_ptr<SyncTrackTask>& track : task->trackTasks()) {
        track->setStartCallback(nullptr);
        track->setCompletionCallback(nullptr);
    }

    MVScopedRecursiveLock lock(mutex_);
    if (status_.state != Running)
        return std::nullopt;
    status_.state = Finished;
    // The flag was only a request; the outcome comes from the task's state below. A cancel that
    // arrives after the last progress report can leave a task that succeeded, and then no
    // cancellation error is set.
    status_.cancelled = false;
    task_.reset();
    if (playlist_ && !task->data()->path.empty())
        folderSentTo_ = WebDav::Path(task->data()->path).parent().str();
    // A playlist left short is what the watch's files hold: the copy the task
    // meant to write, its playlist file refused, would show the screens a
    // playlist on the watch whole, and they would take the choice for done.
    status_.remotePlaylist =
        task->state() == MV::Task::State::Succeeded ? task->remotePlaylist() : task->playlistOnWatch();
    remotePlaylistReader_ = nullptr;
    status_.currentTrackKey.reset();
    status_.pendingTrackKeys.clear();
    status_.totalBytes = task->progress().total;
    status_.doneBytes = task->progress().completed;
    // A failed task without a code of its own still gets kGenericFailure, because an empty error
    // reads as success.
    if (task->state() == MV::Task::State::Cancelled)
        status_.error = kOperationCancelled;
    else if (task->state() == MV::Task::State::Failed)
        status_.error = task->error().value_or(kGenericFailure);
    else
        // A track whose upload failed leaves the playlist short on the watch.
        status_.error = task->transferError();
    return status_.error;
}

// A removal ignores this. An upload not yet started finishes at once, and execute() then refuses
// it since it is no longer Ready.
void SyncServiceOperation::cancel() {
    if (!playlist_)
        return;
    MVScopedRecursiveLock lock(mutex_);
    if (status_.state != Finished)
        cancelAsked_ = true;
    if (status_.state == Running) {
        status_.cancelled = true;
    } else if (status_.state == New || status_.state == Ready) {
        status_.state = Finished;
        status_.error = kOperationCancelled;
    }
}

// Both tests are needed: the progress callback can cancel a run without cancel() being called, and
// a cancel() that came too late leaves another result.
bool SyncServiceOperation::cancelledOnItsOwn() const {
    MVScopedRecursiveLock lock(mutex_);
    return cancelAsked_ && status_.error == kOperationCancelled;
}

// A running operation gets its error from execute(), and a finished one keeps the result it has.
void SyncServiceOperation::fail(int error) {
    MVScopedRecursiveLock lock(mutex_);
    if (status_.state != New && status_.state != Ready)
        return;
    status_.state = Finished;
    status_.error = error;
    status_.pendingTrackKeys.clear();
    task_.reset();
}

// Adds an error to an upload that finished without one; an earlier error stays.
void SyncServiceOperation::fallShort(int error) {
    MVScopedRecursiveLock lock(mutex_);
    if (playlist_ && status_.state == Finished && !status_.error)
        status_.error = error;
}

// The counts are stored before the cancel check, so a cancelled run still shows how far it got.
MV::CancellationResult SyncServiceOperation::onTaskProgress(const MV::ProgressCallback& progress,
                                                            const MV::Progress& value) {
    {
        MVScopedRecursiveLock lock(mutex_);
        if (status_.state != Running)
            return MV::CancellationResult::Cancel;
        status_.totalBytes = value.total;
        status_.doneBytes = value.completed;
        if (status_.cancelled)
            return MV::CancellationResult::Cancel;
    }
    return progress ? progress(value) : MV::CancellationResult::Continue;
}

void SyncServiceOperation::onTrackStarted(const std::shared_ptr<SyncPlaylistTask>& task,
                                          const std::shared_ptr<SyncTrackTask>& track) {
    MVScopedRecursiveLock lock(mutex_);
    if (status_.state != Running)
        return;
    // The reader is fixed at the version held now: while the third track runs, status() shows the
    // playlist as the saves before it left it.
    remotePlaylistReader_ = task->remotePlaylistReader();
    status_.pendingTrackKeys.erase(trackKey(*track));
    status_.currentTrackKey = trackKey(*track);
}

// Repeats the last stored counts so that the caller hears of each finished track. The answer is
// ignored here; a cancel takes effect through onTaskProgress().
void SyncServiceOperation::onTrackFinished(const MV::ProgressCallback& progress) {
    if (!progress)
        return;
    MV::Progress value;
    {
        MVScopedRecursiveLock lock(mutex_);
        if (status_.state != Running)
            return;
        value = MV::Progress{status_.totalBytes, status_.doneBytes};
    }
    progress(value);
}

}  // namespace Music
