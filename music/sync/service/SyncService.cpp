#include "music/sync/service/SyncService.h"

#include "music/library/LocalPlaylist.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/devicedata/ConnectDevice.h"
#include "music/sync/devicedata/DeviceData.h"
#include "music/sync/devicedata/LoadRemoteLibrary.h"
#include "music/sync/devicedata/MutableDeviceDataProvider.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/RunVerdict.h"
#include "music/sync/tracker/StorageReservation.h"
#include "music/sync/engine/SyncError.h"
#include "music/sync/tasks/ServerFailureStreak.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "music/sync/tracker/Tracker.h"
#include "site/ErrorCode.h"
#include "toolkit/LogRoute.h"
#include "toolkit/SystemClock.h"
#include "webdav/Connection.h"
#include "webdav/Error.h"
#include "webdav/Session.h"

#include <algorithm>
#include <set>
#include <utility>

namespace Music {

namespace {

using Check = std::function<MV::CancellationResult()>;
using Playlists = DeviceData::Playlists;

constexpr int kCommunication = static_cast<int>(SyncError::CommunicationFailure);
constexpr int kConnection = static_cast<int>(SyncError::ConnectionFailure);
// An operation that ends with it found the watch failing its writes: the
// watch answered, so the run ends early as after a refused file, once the
// library is read back and repaired, not as a lost watch.
constexpr int kServerFailure = static_cast<int>(SyncError::ServerFailure);
constexpr int kOutOfSpace = static_cast<int>(SyncError::OutOfSpace);
constexpr int kCancelled = static_cast<int>(SyncError::Cancelled);
constexpr int kWatchFull = static_cast<int>(SyncError::InsufficientStorage);
// What a run reports that left playlists short while the watch stayed
// reachable: a failure of its own, neither a lost watch nor a full one.
constexpr int kPlaylistsLeftShort = static_cast<int>(SyncError::GenericFailure);

bool isOneOf(const std::optional<int>& error, std::initializer_list<int> codes) {
    return error && std::find(codes.begin(), codes.end(), *error) != codes.end();
}

// A library that an earlier job of this burst loaded is taken as it is.
std::optional<int> loadLibraryIfNeeded(const SyncService::ExecutionInfo& info, const Check& check,
                                       Playlists& playlists, const std::function<void()>& written) {
    if (!info.session || !info.personalMusicCache)
        return kConnection;
    // A library that could not be read whole, or whose writes the watch
    // did not carry out, is read again: it may have been a passing failure.
    if (!info.personalMusicCache->isLoaded() || !info.personalMusicCache->isWhole())
        return loadRemoteLibrary(info.session, info.personalMusicCache, check, playlists, written);
    playlists = info.personalMusicCache->loadedPlaylists();
    return std::nullopt;
}

}  // namespace

SyncService::SyncService(std::shared_ptr<ServiceRunLoop> runLoop,
                         std::shared_ptr<MutableDeviceDataProvider> deviceDataProvider,
                         std::shared_ptr<MV::Clock> clock)
    : BaseService(std::move(runLoop)),
      deviceDataProvider_(std::move(deviceDataProvider)),
      clock_(clock ? std::move(clock) : MV::SystemClock::instance()),
      remainingTimeEstimator_(clock_),
      elapsedTimeCalculator_(clock_) {}

SyncService::~SyncService() = default;

bool SyncService::start(const Params& params, bool force) {
    Lock lock(mutex());
    if (state() == Stopped)
        return false;
    const std::shared_ptr<const SyncServiceResult> last = result();
    if (last && last->status != 0 && !force)
        return false;
    if (isActive(state())) {
        pendingParams_ = std::make_shared<const Params>(params);
        return true;
    }
    if (params.isEmpty())
        return false;
    pendingParams_ = std::make_shared<const Params>(params);
    return startIfIdle();
}

void SyncService::cancel() {
    Lock lock(mutex());
    if (state() == Scheduled)
        finishWith(SyncServiceResult::Connection, kCancelled);
    else if (state() == Running)
        cancelRequested_ = true;
}

SyncService::Status SyncService::status() const {
    Lock lock(mutex());
    return Status{state(), result(), progress_, Status::Operations{finished_, current_, pending_}};
}

MV::CancellationResult SyncService::checkCancel() const {
    Lock lock(mutex());
    return state() == Running && !cancelRequested_ ? MV::CancellationResult::Continue
                                                   : MV::CancellationResult::Cancel;
}

std::function<MV::CancellationResult()> SyncService::cancellationCheck() {
    const auto self = std::static_pointer_cast<SyncService>(shared_from_this());
    return [self]() { return self->checkCancel(); };
}

void SyncService::onStateChanged(State oldState, State newState) {
    if (isActive(oldState) == isActive(newState))
        return;
    // A new run starts with fresh figures; a run that ended leaves only its
    // result behind.
    cancelRequested_ = false;
    failedOperations_.clear();
    unreadFolders_.clear();
    choice_.reset();
    unticked_.clear();
    filesHeldBack_.clear();
    reserved_ = true;
    listingRead_ = false;
    finishedBytes_ = 0;
    progress_ = Progress();
    remainingTimeEstimator_.reset();
    elapsedTimeCalculator_.reset();
    if (newState == Idle || newState == Stopped) {
        finished_.clear();
        current_.reset();
        pending_.clear();
        pendingParams_.reset();
        removals_.clear();
    }
}

void SyncService::finishWith(int stage, const std::optional<int>& error) {
    // Some ends come without the lock, and a stop from another thread (the
    // device closing at an exit) clears the run's figures under it.
    std::vector<std::string> unreadFolders;
    {
        Lock lock(mutex());
        unreadFolders = unreadFolders_;
    }
    for (const std::string& folder : unreadFolders)
        logWarningFormat("[SyncService] the run could not read %s", folder.c_str());
    finish(SyncServiceResult::create(stage, deviceDataProvider_->deviceData(), error, unreadFolders));
}

void SyncService::run(const ServiceParams& params) {
    {
        Lock lock(mutex());
        if (!elapsedTimeCalculator_.isStarted())
            elapsedTimeCalculator_.start();
    }
    const Check check = cancellationCheck();
    const ConnectionResult connected = connectDevice(params, check);
    if (const std::optional<int> error = connected.syncError()) {
        finishWith(SyncServiceResult::Connection, error);
        return;
    }
    ExecutionInfo info;
    info.tracker = connected.tracker;
    info.personalMusicCache = params.personalMusicCache;
    info.serverFailures = std::make_shared<ServerFailureStreak>();
    if (connected.connection)
        info.session = connected.connection->openTransferSession();
    if (!info.session || !info.tracker) {
        finishWith(SyncServiceResult::Connection, kConnection);
        return;
    }
    if (const std::optional<int> error = prepareLibrary(info, false)) {
        finishWith(SyncServiceResult::Connection, error);
        return;
    }

    while (state() == Running) {
        const std::optional<int> ran = runOperations(info);
        // Read outside the lock: the all-tracks playlist's agreement is
        // worked out from every track.
        const LibraryReadBack ranTo = info.personalMusicCache->readBack();
        {
            Lock lock(mutex());
            if (isOneOf(ran, {kCommunication, kConnection, kCancelled})) {
                finishWith(SyncServiceResult::Operations, ran);
                return;
            }
            if (finished_.empty() && !isOneOf(ran, {kOutOfSpace, kServerFailure})) {
                // Operations cancelled by a cancel of the whole sync end
                // quietly; the run must still not pass for a success.
                finishWith(SyncServiceResult::Operations, cancelRequested_ ? kCancelled : verdict(ranTo, ran));
                return;
            }
        }
        const std::optional<int> reloaded = prepareLibrary(info, true);
        const bool lostOnReload = reloaded && isCommunicationErrorCode(*reloaded);
        const LibraryReadBack reloadedTo = ran ? info.personalMusicCache->readBack() : LibraryReadBack();
        Lock lock(mutex());
        if (ran && !lostOnReload) {
            // The watch ran out of room, or answered every write it failed:
            // the run ends early, with the library read back.
            finishWith(SyncServiceResult::Operations, verdict(reloadedTo, ran));
            return;
        }
        if (ran) {
            finishWith(SyncServiceResult::Operations, ran);
            return;
        }
        if (lostOnReload) {
            finishWith(SyncServiceResult::Reload, reloaded);
            return;
        }
        finished_.clear();
    }
}

std::set<std::string> SyncService::unchosen() const {
    std::set<std::string> identities(unticked_.begin(), unticked_.end());
    if (choice_) {
        for (const std::shared_ptr<const RemotePlaylist>& playlist : choice_->playlistsToDelete) {
            if (playlist)
                identities.insert(playlist->description.identity.text);
        }
    }
    return identities;
}

std::optional<int> SyncService::verdict(const LibraryReadBack& library, const std::optional<int>& stop) {
    RunVerdict::Choice choice;
    if (choice_) {
        for (const std::shared_ptr<const LocalPlaylist>& playlist : choice_->playlistsToUpload) {
            if (playlist && unticked_.count(playlist->description.identity.text) == 0)
                choice.chosen.push_back(playlist);
        }
    }
    choice.unchosen = unchosen();
    RunVerdict::Causes causes;
    causes.stop = stop;
    causes.reserved = reserved_;
    for (const auto& failed : failedOperations_)
        causes.operationErrors.push_back(failed.second);
    const std::optional<int> error = RunVerdict::decide(library, choice, causes);
    if (error) {
        for (const std::string& shortfall : RunVerdict::shortfalls(library, choice, reserved_))
            logWarningFormat("[SyncService] the run falls short: %s", shortfall.c_str());
    }
    return error;
}

std::optional<int> SyncService::prepareLibrary(const ExecutionInfo& info, bool reload) {
    const Check check = cancellationCheck();
    if (const std::shared_ptr<const DeviceData> shown = deviceDataProvider_->deviceData())
        info.personalMusicCache->setLastShown(shown->playlists);
    // The library's writes before the reading may carry out what an
    // operation failed to, a playlist file the watch first refused: the
    // screens are told at once, as after an operation, since a reading that
    // then fails tells them nothing and undoes none of those writes.
    const auto written = [this, &info] { publishDeviceData(info, info.personalMusicCache->loadedPlaylists()); };
    Playlists playlists;
    const std::optional<int> error =
        reload ? loadRemoteLibrary(info.session, info.personalMusicCache, check, playlists, written)
               : loadLibraryIfNeeded(info, check, playlists, written);
    {
        Lock lock(mutex());
        unreadFolders_.clear();
        for (const WebDav::Path& folder : info.personalMusicCache->unreadFolders())
            unreadFolders_.push_back(folder.str());
    }
    if (error)
        return error;
    if (reload) {
        const bool reserved = !updateReservation([&](StorageListing listing) {
                                   return updateStorageReservationForLibrary(info.tracker, *info.personalMusicCache,
                                                                             playlists, check, listing);
                               }).error;
        Lock lock(mutex());
        reserved_ = reserved;
    }
    publishDeviceData(info, std::move(playlists));
    return std::nullopt;
}

void SyncService::publishDeviceData(const ExecutionInfo& info, Playlists playlists) {
    deviceDataProvider_->setDeviceData(DeviceData::create(std::move(playlists), info.tracker->storageInfo(),
                                                          info.personalMusicCache->playlistsNotNamedWhole(),
                                                          info.personalMusicCache->unreadFolderContents()));
}

std::optional<int> SyncService::runOperations(const ExecutionInfo& info) {
    while (state() == Running) {
        const std::optional<int> error = runNextOperation(info);
        if (isOneOf(error, {kCommunication, kConnection, kServerFailure, kOutOfSpace, kCancelled}))
            return error;
        Lock lock(mutex());
        if (state() != Running || pending_.empty())
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> SyncService::runNextOperation(const ExecutionInfo& info) {
    updatePlan(info);
    const auto self = std::static_pointer_cast<SyncService>(shared_from_this());
    OperationPtr operation;
    std::set<std::string> unticked;
    std::vector<OperationPtr> run;
    {
        Lock lock(mutex());
        if (state() != Running || pending_.empty())
            return std::nullopt;
        unticked = unchosen();
        run = pending_;
        operation = pending_.front();
        pending_.erase(pending_.begin());
        removals_.erase(std::remove(removals_.begin(), removals_.end(), operation), removals_.end());
        current_ = operation;
        tellListeners([operation](SyncServiceListener& listener, const std::shared_ptr<Service>& service) {
            listener.operationStarted(std::static_pointer_cast<SyncService>(service), operation);
        });
        if (!remainingTimeEstimator_.isStarted())
            remainingTimeEstimator_.start();
    }

    // Only the user's choice may take every playlist off the watch.
    info.personalMusicCache->setChosenRemovals(std::move(unticked));
    std::optional<int> reserved;
    bool reservedAhead = false;
    if (mayBeInUnreadFolder(info, operation)) {
        // Sent now, it could be on the watch twice for good; it goes once
        // a reading finds its folder.
        logWarningFormat("[SyncService] %s is not sent: a folder that could not be read may hold it",
                         operation->identifier().c_str());
        reserved = kPlaylistsLeftShort;
    } else if (operation->playlist() && takesEveryFile(info, operation, run, unticked)) {
        logWarningFormat("[SyncService] %s is not sent: with the rest of the run it would take every audio file "
                         "off the watch, which the user did not untick",
                         operation->identifier().c_str());
        reserved = kPlaylistsLeftShort;
    } else if (operation->playlist()) {
        reserved = reserveStorage(info, operation, reservedAhead);
    }
    if (reserved) {
        operation->fail(*reserved);
    } else {
        const std::optional<int> executed = operation->execute(
            [self, info, operation](const MV::Progress& progress) { return self->onProgress(info, operation, progress); });
        // What the upload sent is in the reservation already: counted again
        // as sent since, it would stay reserved twice while the room of some
        // folder is not known and the reservation never goes lower.
        if (reservedAhead)
            info.personalMusicCache->reservationPosted();
        if (executed != kCancelled) {
            // The room the watch's files take now, not what was reserved for
            // the upload: one that failed left less, and the run may end
            // before a reading back posts again.
            const Playlists held = info.personalMusicCache->loadedPlaylists();
            updateReservation([&](StorageListing listing) {
                return updateStorageReservationForLibrary(info.tracker, *info.personalMusicCache, held,
                                                          cancellationCheck(), listing);
            });
        } else if (operation->playlist() && operation->cancelledOnItsOwn()) {
            // The user stopped this playlist: what reached the watch of it
            // goes next, and the run no longer takes it for chosen.
            {
                Lock lock(mutex());
                unticked_.insert(operation->identifier());
            }
            const auto held = info.personalMusicCache->playlistWithIdentity(operation->identifier());
            if (held && checkCancel() == MV::CancellationResult::Continue) {
                const OperationPtr removal = SyncServiceOperation::createDelete(held);
                Lock lock(mutex());
                pending_.insert(pending_.begin(), removal);
                removals_.push_back(removal);
            } else if (const std::string folder = operation->folderSentTo(); !held && !folder.empty()) {
                // Nothing of it is listed yet; a file the watch took whole is
                // only in the record, which would have the next reading make
                // the playlist again, after this run or at the next start
                // when the whole sync stops too. Forgotten, the reading
                // deletes it as a file no playlist lists.
                if (!info.personalMusicCache->forgetUploads(WebDav::Path(folder)))
                    logErrorFormat("[SyncService] the record still holds the uploads into %s: what reached the "
                                   "watch of the stopped playlist stays there",
                                   folder.c_str());
            }
        }
    }
    // A playlist whose file the watch holds but its master playlist does not
    // name, or whose tracks its all-tracks playlist does not all list (their
    // writes refused), is not on the watch as the user chose it: the upload
    // is not done, and its choice stays.
    if (operation->playlist() && !operation->status().error &&
        info.personalMusicCache->playlistsNotNamedWhole().count(operation->identifier()) != 0)
        operation->fallShort(kPlaylistsLeftShort);
    // What the watch's files hold, never what the cache still means to write:
    // after a write that failed (the watch gone during the final save, a
    // refused playlist file) the desired copy would show the playlist as
    // synced, and the screens would take the choice for done. After a save
    // that went through, both are the same.
    publishDeviceData(info, info.personalMusicCache->loadedPlaylists());

    Lock lock(mutex());
    finishedBytes_ += operation->status().totalBytes;
    current_.reset();
    finished_.push_back(operation);
    const std::optional<int> ended = operation->status().error;
    if (ended && *ended != kCancelled)
        failedOperations_[operation->identifier()] = *ended;
    else
        failedOperations_.erase(operation->identifier());
    tellListeners([operation](SyncServiceListener& listener, const std::shared_ptr<Service>& service) {
        listener.operationFinished(std::static_pointer_cast<SyncService>(service), operation);
    });
    if (isOneOf(reserved, {kCommunication, kConnection, kOutOfSpace}))
        return reserved;
    if (reserved == kCancelled && cancelRequested_)
        return reserved;
    // A watch out of room refuses the uploads after this one too: the run
    // ends as when the web API grants no room.
    if (ended == kWatchFull)
        return kOutOfSpace;
    // A watch that fails its writes would fail the next playlist's as well.
    if (ended == kServerFailure)
        return kServerFailure;
    return std::nullopt;
}

bool SyncService::mayBeInUnreadFolder(const ExecutionInfo& info, const OperationPtr& operation) {
    if (!operation->playlist())
        return false;
    PersonalMusicCache& cache = *info.personalMusicCache;
    const std::string& identity = operation->identifier();
    return (!cache.playlistWithIdentity(identity) || cache.unnamedPlaylists().count(identity) != 0) &&
           cache.mayBeInUnreadFolder(operation->playlist()->description);
}

bool SyncService::takesEveryFile(const ExecutionInfo& info, const OperationPtr& operation,
                                 const std::vector<OperationPtr>& run, const std::set<std::string>& unticked) {
    RemovalGuard::Files files;
    for (const auto& held : info.personalMusicCache->loadedPlaylists()) {
        RemovalGuard::addHeldFiles(*held.second, files.held);
        if (unticked.count(held.second->description.identity.text) != 0)
            RemovalGuard::addHeldFiles(*held.second, files.chosen);
    }
    for (const OperationPtr& planned : run)
        planned->addPlannedFiles(files);
    RemovalGuard::Files own;
    operation->addPlannedFiles(own);
    Lock lock(mutex());
    files.planned.insert(filesHeldBack_.begin(), filesHeldBack_.end());
    const std::set<std::string> heldBack = RemovalGuard::filesHeldBack(files);
    if (std::none_of(own.planned.begin(), own.planned.end(),
                     [&heldBack](const std::string& file) { return heldBack.count(file) != 0; }))
        return false;
    filesHeldBack_.insert(own.planned.begin(), own.planned.end());
    return true;
}

std::optional<int> SyncService::reserveStorage(const ExecutionInfo& info, const OperationPtr& operation,
                                               bool& reservedAhead) {
    const Playlists desired = info.personalMusicCache->desiredPlaylists();
    const RoomBeside beside = info.personalMusicCache->roomBeside(desired);
    uint64_t playlistBytes = 0;
    for (const auto& entry : desired)
        playlistBytes += static_cast<uint64_t>(std::max<int64_t>(entry.second->sizeInBytes(), 0));
    const uint64_t bytes = operation->status().totalBytes + beside.withPlaylists(playlistBytes);
    const int count =
        static_cast<int>(desired.size()) + (desired.count(operation->identifier()) ? 0 : 1) + beside.playlists;
    // While the room is not known, the upload's files come beside the
    // reservation as it stands as well as what was sent since it was posted.
    const auto reserved = updateReservation([&](StorageListing listing) {
        return updateStorageReservation(info.tracker, bytes, count, cancellationCheck(), !beside.known,
                                        beside.sentSinceReserved + operation->status().totalBytes, listing);
    });
    if (!reserved.error) {
        reservedAhead = reserved.value && findReservedItem(*reserved.value) != nullptr;
        return std::nullopt;
    }
    if (*reserved.error == Site::Cancelled)
        return kCancelled;
    return *reserved.error == Site::ErrorCode1011 ? kOutOfSpace : kConnection;
}

StorageResult SyncService::updateReservation(const std::function<StorageResult(StorageListing)>& update) {
    bool listingRead = false;
    {
        Lock lock(mutex());
        listingRead = listingRead_;
    }
    const StorageResult updated = update(listingRead ? StorageListing::Held : StorageListing::Read);
    if (!updated.error) {
        Lock lock(mutex());
        listingRead_ = true;
    }
    return updated;
}

MV::CancellationResult SyncService::onProgress(const ExecutionInfo& info, const OperationPtr& operation,
                                               const MV::Progress& progress) {
    {
        Lock lock(mutex());
        if (checkCancel() == MV::CancellationResult::Cancel || operation != current_)
            return MV::CancellationResult::Cancel;
        progress_.doneBytes = finishedBytes_ + progress.completed;
        progress_.remainingTime = remainingTimeEstimator_.estimate(progress_.totalBytes, progress_.doneBytes);
        progress_.elapsedTime = elapsedTimeCalculator_.elapsed();
    }
    // A selection changed meanwhile is planned while this transfer goes on.
    updatePlan(info);
    return checkCancel();
}

}  // namespace Music
