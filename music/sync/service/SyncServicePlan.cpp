/*
 * Turns the latest delete and upload lists into the queue of operations, and adds up the progress
 * of that queue. updatePlan copies the shared state under the mutex, lets planOperations build a
 * new queue from the copies without it, and installs that queue only if no newer lists came in
 * between. It then prepares the queued operations, drops those that are not ready, and recomputes
 * the progress before telling the listeners.
 */
#include "music/sync/service/SyncService.h"

#include "music/library/LocalPlaylist.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/tasks/SyncServiceOperation.h"

#include <set>
#include <utility>

// The plan of a run, apart from its running: the operations of the sync's
// parameters in their order, kept as the user changes them while the run
// lasts, and the progress they add up to.

namespace Music {

namespace {

// The result points into the given vector, so it holds only while that vector is unchanged; null
// when no operation has the identity.
const SyncService::OperationPtr* findByIdentity(const std::vector<SyncService::OperationPtr>& operations,
                                                const std::string& identity) {
    for (const SyncService::OperationPtr& operation : operations) {
        if (operation->identifier() == identity)
            return &operation;
    }
    return nullptr;
}

}  // namespace

void SyncService::updatePlan(const ExecutionInfo& info) {
    std::shared_ptr<const Params> taken;
    OperationPtr current;
    std::vector<OperationPtr> pending;
    std::vector<OperationPtr> removals;
    bool changed = false;
    for (;;) {
        std::vector<OperationPtr> plan;
        // Planning uses the copies from the previous pass, with the mutex free; the first pass has
        // nothing taken and only looks for new lists.
        if (taken)
            plan = planOperations(*taken, current, pending, removals);
        Lock lock(mutex());
        if (!isActive(state()))
            return;
        // The same pointer shows that the planned lists are still the latest; a newer object there
        // discards this plan and goes round again.
        if (taken && pendingParams_ == taken) {
            pendingParams_.reset();
            choice_ = taken;
            for (const std::shared_ptr<const LocalPlaylist>& playlist : taken->playlistsToUpload) {
                if (playlist)
                    unticked_.erase(playlist->description.identity.text);
            }
            changed = plan.size() != pending_.size();
            pending_ = std::move(plan);
        }
        if (!pendingParams_) {
            pending = pending_;
            break;
        }
        // New parameters arrived meanwhile: plan them instead.
        taken = pendingParams_;
        changed = false;
        current = current_;
        pending = pending_;
        removals = removals_;
    }

    bool tasksChanged = false;
    std::vector<OperationPtr> ready;
    for (const OperationPtr& operation : pending) {
        // prepare stands before the ||, so each operation is prepared even after an earlier one
        // reported a change.
        tasksChanged =
            operation->prepare(info.personalMusicCache, info.session->sender(), clock_, info.serverFailures) ||
            tasksChanged;
        if (operation->status().state == SyncServiceOperation::Ready)
            ready.push_back(operation);
    }
    // ready is a filtered copy of pending, so a different size means that at least one operation
    // fell out.
    const bool dropped = ready.size() != pending.size();
    if (!changed && !dropped && !tasksChanged)
        return;

    Lock lock(mutex());
    if (!isActive(state()))
        return;
    if (dropped)
        pending_ = std::move(ready);
    recomputeProgress();
    tellListeners([](SyncServiceListener& listener, const std::shared_ptr<Service>& service) {
        listener.pendingOperationsChanged(std::static_pointer_cast<SyncService>(service));
    });
}

// Reads the shared queue, so updatePlan calls it with the mutex held. Finished bytes count on both
// sides: with 100 finished, 40 of 50 done in the current operation and 200 pending, the total is
// 350 and the done bytes are 140.
void SyncService::recomputeProgress() {
    uint64_t total = finishedBytes_;
    uint64_t done = finishedBytes_;
    if (current_) {
        const SyncServiceOperation::Status status = current_->status();
        total += status.totalBytes;
        done += status.doneBytes;
    }
    for (const OperationPtr& operation : pending_)
        total += operation->status().totalBytes;
    progress_.totalBytes = total;
    progress_.doneBytes = done;
    progress_.remainingTime = remainingTimeEstimator_.estimate(total, done);
    progress_.elapsedTime = elapsedTimeCalculator_.elapsed();
}

std::vector<SyncService::OperationPtr> SyncService::planOperations(const Params& params, const OperationPtr& current,
                                                                   const std::vector<OperationPtr>& pending,
                                                                   const std::vector<OperationPtr>& removals) {
    // Identities already handled. A repeat is skipped, and as the deletes go first, a playlist in
    // both lists is only deleted: deletes of A with uploads of A and B give delete A, upload B.
    std::set<std::string> planned;
    std::vector<OperationPtr> plan;
    for (const std::shared_ptr<const RemotePlaylist>& playlist : params.playlistsToDelete) {
        if (!playlist || !planned.insert(playlist->description.identity.text).second)
            continue;
        const std::string& identity = playlist->description.identity.text;
        if (current && current->identifier() == identity) {
            // Already being deleted; an upload going on is deleted after it.
            if (current->playlist())
                plan.push_back(SyncServiceOperation::createDelete(playlist));
            continue;
        }
        const OperationPtr* queued = findByIdentity(pending, identity);
        // An operation without a playlist is a delete and is reused; a queued upload of the same
        // identity gives way to a new delete.
        plan.push_back(queued && !(*queued)->playlist() ? *queued : SyncServiceOperation::createDelete(playlist));
    }
    for (const std::shared_ptr<const LocalPlaylist>& playlist : params.playlistsToUpload) {
        if (!playlist || !planned.insert(playlist->description.identity.text).second)
            continue;
        const std::string& identity = playlist->description.identity.text;
        if (current && current->identifier() == identity) {
            // Compared by pointer: another object for the same identity, or a delete going on,
            // gets an upload queued after the current operation.
            if (current->playlist() != playlist)
                plan.push_back(SyncServiceOperation::createUpload(playlist));
            continue;
        }
        const OperationPtr* queued = findByIdentity(pending, identity);
        plan.push_back(queued && (*queued)->playlist() == playlist ? *queued
                                                                   : SyncServiceOperation::createUpload(playlist));
    }
    // A queued removal after a cancel stays first unless the lists name its
    // playlist again: then their delete or upload takes its place.
    std::vector<OperationPtr> kept;
    // A removal that has left the queue is not brought back.
    for (const OperationPtr& removal : removals) {
        if (planned.count(removal->identifier()) == 0 &&
            std::find(pending.begin(), pending.end(), removal) != pending.end())
            kept.push_back(removal);
    }
    plan.insert(plan.begin(), kept.begin(), kept.end());
    return plan;
}

}  // namespace Music
