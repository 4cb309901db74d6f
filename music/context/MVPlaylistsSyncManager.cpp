/*
 * Hands the playlists to delete and to upload to the bound watch's sync service and keeps a locked
 * mirror of what that service reports. update() starts or restarts the service, whose callbacks
 * come back through serviceListener_ and count only while their service is the bound one. An
 * active state turns syncing on; an inactive one stores the result, feeds refused_ and lostWatch_,
 * and turns syncing off. Those two then decide whether the next update() may start anything. State
 * is changed under mutex_, which is released before listeners are notified, so a listener may call
 * back in.
 */
#include "music/context/MVPlaylistsSyncManager.h"

#include "music/context/MVResultName.h"

#include "music/device/MovaroMusicDevice.h"
#include "music/library/LocalPlaylist.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/devicedata/RefreshServiceResult.h"
#include "music/sync/engine/SyncError.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "toolkit/LogRoute.h"
#include "toolkit/MVScopedRecursiveLock.h"

#include <chrono>
#include <utility>

namespace {

const char kSyncManagerTag[] = "MVPlaylistsSyncManager";
// An operation without an error compares unequal to this, so countUploads() counts it as done.
const int kCancelledError = static_cast<int>(Music::SyncError::Cancelled);

// The playlist an operation carries is what tells an upload from a delete; a null operation is not
// an upload.
bool isUpload(const MVPlaylistsSyncManager::OperationPtr& operation) {
    return operation && operation->playlist();
}

}  // namespace

void MVPlaylistsSyncManagerListener::syncStarted(MVPlaylistsSyncManager*) {}
void MVPlaylistsSyncManagerListener::syncFinished(MVPlaylistsSyncManager*,
                                                  const std::shared_ptr<const Music::SyncServiceResult>&) {}
void MVPlaylistsSyncManagerListener::operationStarted(MVPlaylistsSyncManager*,
                                                      const std::shared_ptr<Music::SyncServiceOperation>&) {}
void MVPlaylistsSyncManagerListener::operationFinished(MVPlaylistsSyncManager*,
                                                       const std::shared_ptr<Music::SyncServiceOperation>&) {}

MVPlaylistsSyncManager::MVPlaylistsSyncManager(std::shared_ptr<MV::Clock> clock)
    : clock_(std::move(clock)),
      lostWatch_(MVLostWatchHold::create()),
      serviceListener_(MVMusicSyncServiceListener::create()) {}

// bound() handed the service listener a bare this, so the tie is cut before the members go.
MVPlaylistsSyncManager::~MVPlaylistsSyncManager() {
    serviceListener_->unbind();
    lostWatch_->detach();
}

void MVPlaylistsSyncManager::start() {}

void MVPlaylistsSyncManager::stop() {}

// The device must not be null. syncService_ is set before the listener is bound, because each
// callback is checked against it: one arriving earlier would be dropped as coming from an invalid
// service.
void MVPlaylistsSyncManager::bound(const std::shared_ptr<Music::MovaroMusicDevice>& device) {
    logInfoFormat("[%s] Bound to %s", kSyncManagerTag, device->connectionConfig().url.c_str());
    const std::shared_ptr<Music::SyncService> service = device->syncService();
    {
        MVScopedRecursiveLock lock(mutex_);
        syncService_ = service;
    }
    lostWatch_->attach(device);
    serviceListener_->bind(service, this);
}

void MVPlaylistsSyncManager::unbound(const std::shared_ptr<Music::MovaroMusicDevice>& device) {
    logInfoFormat("[%s] Unbound from %s", kSyncManagerTag, device->connectionConfig().url.c_str());
    serviceListener_->unbind();
    lostWatch_->detach();
    std::shared_ptr<Music::SyncService> service;
    {
        MVScopedRecursiveLock lock(mutex_);
        // Empties syncService_ under the lock, so a late callback from the old service fails
        // isBound(), while the local copy lets cancel() run after the lock is released.
        service.swap(syncService_);
        // Cleared here too, because setSyncing(false) returns early, leaving the lists alone, when
        // no sync was running.
        params_ = Music::SyncService::Params();
        // Refusals belong to the watch that made them; kept, they would hold the same lists back
        // from the next one.
        refused_.clear();
    }
    if (service)
        service->cancel();
    // The sync ends without a result, so the listeners hear no finish.
    setSyncing(false);
}

// The holds apply only while idle. During a sync, changed lists go straight to the service as a
// restart, and listeners hear no second syncStarted as long as syncing_ stays true.
void MVPlaylistsSyncManager::update(
    const std::vector<std::shared_ptr<const Music::RemotePlaylist>>& playlistsToDelete,
    const std::vector<std::shared_ptr<const Music::LocalPlaylist>>& playlistsToUpload) {
    std::shared_ptr<Music::SyncService> service;
    bool syncing = false;
    uint64_t finishesBefore = 0;
    {
        MVScopedRecursiveLock lock(mutex_);
        if (!syncing_) {
            if (lostWatch_->holds())
                return;
            // Pruning comes first, so that a playlist withdrawn and chosen again is tried afresh.
            // With A and B refused, lists holding only A forget B and start nothing; lists holding
            // A and a new C are not covered, and both are handed over.
            refused_.keepOnly(playlistsToDelete, playlistsToUpload);
            if (refused_.covers(playlistsToDelete, playlistsToUpload))
                return;
        }
        // The lists compare by playlist pointer and order, so a reloaded playlist object counts as
        // a change. While idle params_ is empty, so two empty lists start nothing.
        if (params_.playlistsToDelete == playlistsToDelete && params_.playlistsToUpload == playlistsToUpload)
            return;
        service = syncService_;
        syncing = syncing_;
        // Read before the start, as the run may end on another thread before start() returns here.
        // If it was 4 and syncStateChanged() has made it 5, the run is over: turning syncing on
        // then would leave it on with no finish to come.
        finishesBefore = finishes_;
    }
    if (!service)
        return;
    Music::SyncService::Params params;
    params.playlistsToDelete = playlistsToDelete;
    params.playlistsToUpload = playlistsToUpload;
    // A failed start leaves params_ as it was, so handing over the same lists again makes another
    // attempt.
    if (!service->start(params, !syncing)) {
        logInfoFormat("[%s] Could not restart the service", kSyncManagerTag);
        return;
    }
    logInfoFormat("[%s] Params updated", kSyncManagerTag);
    bool finishedMeanwhile = false;
    {
        MVScopedRecursiveLock lock(mutex_);
        // A run quick enough to end before this thread gets here must not be
        // taken for one still under way, and its lists must be tried again.
        finishedMeanwhile = finishes_ != finishesBefore;
        if (!finishedMeanwhile)
            params_ = params;
    }
    logInfoFormat("[%s] New params: {", kSyncManagerTag);
    for (const auto& playlist : playlistsToDelete)
        logInfoFormat("[%s]     Delete: %s", kSyncManagerTag, playlist->description.identity.text.c_str());
    for (const auto& playlist : playlistsToUpload)
        logInfoFormat("[%s]     Upload: %s", kSyncManagerTag, playlist->description.identity.text.c_str());
    logInfoFormat("[%s] }", kSyncManagerTag);
    // Does nothing if the service's own state callback has already turned syncing on, so
    // syncStarted is heard once.
    if (!finishedMeanwhile)
        setSyncing(true);
}

// Unlike update(), this only asks and forgets no refusal. Two empty lists give false, since they
// hand over no work to hold back.
bool MVPlaylistsSyncManager::holdsBack(
    const std::vector<std::shared_ptr<const Music::RemotePlaylist>>& playlistsToDelete,
    const std::vector<std::shared_ptr<const Music::LocalPlaylist>>& playlistsToUpload) {
    MVScopedRecursiveLock lock(mutex_);
    return !syncing_ && refused_.covers(playlistsToDelete, playlistsToUpload);
}

bool MVPlaylistsSyncManager::isSyncing() {
    MVScopedRecursiveLock lock(mutex_);
    return syncing_;
}

MVPlaylistsSyncManager::OperationPtr MVPlaylistsSyncManager::currentOperation() {
    MVScopedRecursiveLock lock(mutex_);
    return operations_.current;
}

// Null again once the sync has ended, because setSyncing(false) empties the mirror before
// syncFinished is sent.
MVPlaylistsSyncManager::OperationPtr MVPlaylistsSyncManager::lastFinishedOperation() {
    MVScopedRecursiveLock lock(mutex_);
    return operations_.finished.empty() ? nullptr : operations_.finished.back();
}

MVPlaylistsSyncManager::OperationPtr MVPlaylistsSyncManager::nextPendingOperation() {
    MVScopedRecursiveLock lock(mutex_);
    return operations_.pending.empty() ? nullptr : operations_.pending.front();
}

// Null from the start of a sync until its result arrives, since each start clears the previous
// one.
std::shared_ptr<const Music::SyncServiceResult> MVPlaylistsSyncManager::lastResult() {
    MVScopedRecursiveLock lock(mutex_);
    return lastResult_;
}

// Includes uploads that have already failed in the run under way, before its result is known.
std::map<std::string, std::shared_ptr<const Music::LocalPlaylist>> MVPlaylistsSyncManager::uploadsLeftShort() {
    MVScopedRecursiveLock lock(mutex_);
    return refused_.uploadsLeftShort();
}

double MVPlaylistsSyncManager::lastSyncDuration() {
    MVScopedRecursiveLock lock(mutex_);
    return lastSyncDuration_;
}

MVPlaylistsSyncManager::UploadCounters MVPlaylistsSyncManager::uploadCounters() {
    MVScopedRecursiveLock lock(mutex_);
    return syncing_ ? countUploads(operations_) : UploadCounters();
}

// Cancelled uploads count in neither number. With an upload current, two uploads finished, one
// cancelled and three pending, the total is 1 + 2 + 3 = 6 and done is 2.
MVPlaylistsSyncManager::UploadCounters MVPlaylistsSyncManager::countUploads(
    const Music::SyncService::Status::Operations& operations) {
    UploadCounters counters;
    if (operations.current)
        counters.total = 1;
    for (const OperationPtr& operation : operations.finished) {
        if (!isUpload(operation))
            continue;
        const Music::SyncServiceOperation::Status status = operation->status();
        if (status.state == Music::SyncServiceOperation::Finished && status.error == kCancelledError)
            continue;
        ++counters.total;
        ++counters.done;
    }
    for (const OperationPtr& operation : operations.pending) {
        if (isUpload(operation))
            ++counters.total;
    }
    return counters;
}

// Gives 0 in the short gaps where syncing_ is still true but the service is already gone or idle.
double MVPlaylistsSyncManager::remainingTime() {
    std::shared_ptr<Music::SyncService> service;
    {
        MVScopedRecursiveLock lock(mutex_);
        if (!syncing_)
            return -1.0;
        service = syncService_;
    }
    if (!service)
        return 0.0;
    const Music::SyncService::Status status = service->status();
    return Music::Service::isActive(status.state) ? status.progress.remainingTime : 0.0;
}

std::string MVPlaylistsSyncManager::resultName(const std::shared_ptr<const Music::SyncServiceResult>& result) {
    return MVResultName::of(result);
}

std::string MVPlaylistsSyncManager::resultName(const std::shared_ptr<const Music::RefreshServiceResult>& result) {
    return MVResultName::of(result);
}

std::string MVPlaylistsSyncManager::operationDescription(const OperationPtr& operation) {
    if (!operation)
        return "";
    return std::string(isUpload(operation) ? "upload" : "delete") + "(" + operation->identifier() + ")";
}

void MVPlaylistsSyncManager::addListener(MVPlaylistsSyncManagerListener* listener) {
    listeners_.add(listener);
}

void MVPlaylistsSyncManager::removeListener(MVPlaylistsSyncManagerListener* listener) {
    listeners_.remove(listener);
}

// An inactive state counts as a finish only while syncing is on, so one sync is not recorded
// twice.
void MVPlaylistsSyncManager::syncStateChanged(const std::shared_ptr<Music::SyncService>& service,
                                              Music::Service::State oldState, Music::Service::State newState) {
    logInfoFormat("[%s] Service state changed: %d -> %d", kSyncManagerTag, static_cast<int>(oldState),
                  static_cast<int>(newState));
    if (!isBound(service)) {
        logWarningFormat("[%s] Invalid service", kSyncManagerTag);
        return;
    }
    if (Music::Service::isActive(newState)) {
        setSyncing(true);
        return;
    }
    if (!isSyncing()) {
        logWarningFormat("[%s] Invalid state", kSyncManagerTag);
        return;
    }
    const Music::SyncService::Status status = service->status();
    std::vector<std::string> refused;
    bool lostWatch = false;
    {
        MVScopedRecursiveLock lock(mutex_);
        lastResult_ = status.result;
        lastSyncDuration_ = std::chrono::duration<double>(clock_->now() - syncStartedAt_).count();
        ++finishes_;
        // Needs params_ as handed over, since a run out of space refuses all of that work;
        // setSyncing(false) below empties it.
        refused_.runFinished(status.result, params_.playlistsToDelete, params_.playlistsToUpload);
        refused = refused_.identities();
        // Before the lists are let go below: a hand-over from then on must
        // find the hold.
        lostWatch_->runFinished(status.result);
        lostWatch = lostWatch_->holds();
    }
    logInfoFormat("[%s] Result: %s", kSyncManagerTag, resultName(status.result).c_str());
    if (lostWatch)
        logInfoFormat("[%s] Not synced again until the watch is reached again", kSyncManagerTag);
    for (const std::string& identity : refused)
        logInfoFormat("[%s] Not tried again until chosen again: %s", kSyncManagerTag, identity.c_str());
    // Must precede setSyncing(false), after which updateOperations() ignores the status. This way
    // listeners hear the last operation finish before the sync does.
    updateOperations(status);
    // Off before the listeners are told, so one that calls update() from syncFinished is treated
    // as idle and can start a new sync.
    setSyncing(false);
    // Passes the result from the status rather than lastResult_, which a listener starting a new
    // sync would clear for those after it.
    listeners_.notify([&](MVPlaylistsSyncManagerListener* listener) { listener->syncFinished(this, status.result); });
}

// The operation is used only for the log; listeners are told when mirror() finds that the current
// one has changed.
void MVPlaylistsSyncManager::operationStarted(const std::shared_ptr<Music::SyncService>& service,
                                              const OperationPtr& operation) {
    logInfoFormat("[%s] Operation started: %s", kSyncManagerTag, operationDescription(operation).c_str());
    mirror(service);
}

void MVPlaylistsSyncManager::operationFinished(const std::shared_ptr<Music::SyncService>& service,
                                               const OperationPtr& operation) {
    logInfoFormat("[%s] Operation finished: %s", kSyncManagerTag, operationDescription(operation).c_str());
    if (isBound(service)) {
        MVScopedRecursiveLock lock(mutex_);
        // Noted before the mirror, so a listener told of the finish already finds a failed upload
        // in uploadsLeftShort().
        refused_.operationFinished(operation);
    }
    mirror(service);
}

void MVPlaylistsSyncManager::pendingOperationsChanged(const std::shared_ptr<Music::SyncService>& service) {
    logInfoFormat("[%s] Pending operations changed", kSyncManagerTag);
    mirror(service);
}

void MVPlaylistsSyncManager::mirror(const std::shared_ptr<Music::SyncService>& service) {
    if (!isBound(service)) {
        logWarningFormat("[%s] Invalid service", kSyncManagerTag);
        return;
    }
    const Music::SyncService::Status status = service->status();
    // An idle status is left to syncStateChanged(), which applies it together with the result.
    if (Music::Service::isActive(status.state))
        updateOperations(status);
}

// The one place that switches syncing_; a repeated value does nothing. It announces starts only,
// because a sync ended by unbound() has no result to report.
void MVPlaylistsSyncManager::setSyncing(bool syncing) {
    {
        MVScopedRecursiveLock lock(mutex_);
        if (syncing == syncing_)
            return;
        syncing_ = syncing;
        if (syncing) {
            logInfoFormat("[%s] Sync started", kSyncManagerTag);
            lastResult_.reset();
            syncStartedAt_ = clock_->now();
        } else {
            logInfoFormat("[%s] Sync finished", kSyncManagerTag);
            // Without this, handing over the same lists after the sync would look unchanged in
            // update() and never start.
            params_ = Music::SyncService::Params();
            operations_ = Music::SyncService::Status::Operations();
        }
    }
    if (syncing)
        listeners_.notify([this](MVPlaylistsSyncManagerListener* listener) { listener->syncStarted(this); });
}

// Derives listener calls by comparing the current operation before and after. From A to B, A
// finishes and then B starts; from none to A there is only a start. An operation that came and
// went between two readings is not announced.
void MVPlaylistsSyncManager::updateOperations(const Music::SyncService::Status& status) {
    OperationPtr old;
    OperationPtr current;
    {
        MVScopedRecursiveLock lock(mutex_);
        // A status arriving after the end must not refill the emptied mirror.
        if (!syncing_)
            return;
        old = operations_.current;
        operations_ = status.operations;
        current = operations_.current;
    }
    if (old == current)
        return;
    logInfoFormat("[%s] The current operation is changed: %s -> %s", kSyncManagerTag, operationDescription(old).c_str(),
                  operationDescription(current).c_str());
    if (old)
        listeners_.notify([&](MVPlaylistsSyncManagerListener* listener) { listener->operationFinished(this, old); });
    if (current)
        listeners_.notify(
            [&](MVPlaylistsSyncManagerListener* listener) { listener->operationStarted(this, current); });
}

// The null check matters while nothing is bound: two null pointers would otherwise compare equal.
bool MVPlaylistsSyncManager::isBound(const std::shared_ptr<Music::SyncService>& service) {
    MVScopedRecursiveLock lock(mutex_);
    return service && service == syncService_;
}
