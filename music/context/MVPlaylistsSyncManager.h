#pragma once

#include "music/context/MVLostWatchHold.h"
#include "music/context/MVMusicDeviceService.h"
#include "music/context/MVMusicSyncServiceListener.h"
#include "music/context/MVRefusedSyncWork.h"
#include "music/library/ListenerSet.h"
#include "music/sync/service/SyncService.h"
#include "toolkit/Clock.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MVPlaylistsSyncManager;

namespace Music {
class RefreshServiceResult;
}

// Every operation does nothing unless overridden.
class MVPlaylistsSyncManagerListener {
public:
    virtual ~MVPlaylistsSyncManagerListener() = default;

    virtual void syncStarted(MVPlaylistsSyncManager* manager);
    virtual void syncFinished(MVPlaylistsSyncManager* manager,
                              const std::shared_ptr<const Music::SyncServiceResult>& result);
    virtual void operationStarted(MVPlaylistsSyncManager* manager,
                                  const std::shared_ptr<Music::SyncServiceOperation>& operation);
    virtual void operationFinished(MVPlaylistsSyncManager* manager,
                                   const std::shared_ptr<Music::SyncServiceOperation>& operation);
};

// Drives the current watch's sync service for the screens: it restarts the
// service whenever the lists of playlists to delete and to upload change, and
// mirrors the service's operations and results. The mirror is written on the
// device's run loop and read by the screens, so it is locked; the lock is
// never held while the service or a listener is called.
class MVPlaylistsSyncManager : public MVMusicDeviceService, public MVMusicSyncServiceListenerDelegate {
public:
    using OperationPtr = std::shared_ptr<Music::SyncServiceOperation>;

    struct UploadCounters {
        uint64_t total = 0;
        uint64_t done = 0;
    };

    // The sync's duration is read on the clock.
    explicit MVPlaylistsSyncManager(std::shared_ptr<MV::Clock> clock);
    ~MVPlaylistsSyncManager() override;

    void start() override;
    void stop() override;

    // Lists that bring nothing but what the last sync could not carry out on
    // a watch that stayed start none: trying the same again would fail the
    // same way. After a sync that lost the watch nothing starts until the
    // device has reached the watch again.
    void update(const std::vector<std::shared_ptr<const Music::RemotePlaylist>>& playlistsToDelete,
                const std::vector<std::shared_ptr<const Music::LocalPlaylist>>& playlistsToUpload);
    // True when these lists hand over nothing but the refused work, which no
    // sync will carry out until the user chooses again.
    bool holdsBack(const std::vector<std::shared_ptr<const Music::RemotePlaylist>>& playlistsToDelete,
                   const std::vector<std::shared_ptr<const Music::LocalPlaylist>>& playlistsToUpload);

    bool isSyncing();
    OperationPtr currentOperation();
    OperationPtr lastFinishedOperation();
    OperationPtr nextPendingOperation();
    std::shared_ptr<const Music::SyncServiceResult> lastResult();
    // The uploads the last sync left short on a watch that stayed reachable,
    // by identity, each with the local playlist it sent; they stay until the
    // lists no longer hand that playlist over.
    std::map<std::string, std::shared_ptr<const Music::LocalPlaylist>> uploadsLeftShort();
    // Seconds from the start of the last sync that ended with a result to its
    // end; 0 before the first. The service's own elapsed time is already
    // reset when its listeners hear that it is idle again.
    double lastSyncDuration();
    // {0, 0} while no sync runs.
    UploadCounters uploadCounters();
    // Seconds; -1 while no sync runs, and while the service has no estimate.
    double remainingTime();

    // The name of a sync or refresh result in the log; "" for none.
    static std::string resultName(const std::shared_ptr<const Music::SyncServiceResult>& result);
    static std::string resultName(const std::shared_ptr<const Music::RefreshServiceResult>& result);
    // "upload(identity)" or "delete(identity)"; "" for none.
    static std::string operationDescription(const OperationPtr& operation);
    // The upload counters of these operations while a sync runs.
    static UploadCounters countUploads(const Music::SyncService::Status::Operations& operations);

    void addListener(MVPlaylistsSyncManagerListener* listener);
    void removeListener(MVPlaylistsSyncManagerListener* listener);

    void syncStateChanged(const std::shared_ptr<Music::SyncService>& service, Music::Service::State oldState,
                          Music::Service::State newState) override;
    void operationStarted(const std::shared_ptr<Music::SyncService>& service, const OperationPtr& operation) override;
    void operationFinished(const std::shared_ptr<Music::SyncService>& service, const OperationPtr& operation) override;
    void pendingOperationsChanged(const std::shared_ptr<Music::SyncService>& service) override;

protected:
    void bound(const std::shared_ptr<Music::MovaroMusicDevice>& device) override;
    void unbound(const std::shared_ptr<Music::MovaroMusicDevice>& device) override;

private:
    void setSyncing(bool syncing);
    void updateOperations(const Music::SyncService::Status& status);
    // Reads the status of the bound service and mirrors its operations.
    void mirror(const std::shared_ptr<Music::SyncService>& service);
    bool isBound(const std::shared_ptr<Music::SyncService>& service);

    std::shared_ptr<Music::SyncService> syncService_;
    Music::SyncService::Status::Operations operations_;
    Music::SyncService::Params params_;
    std::shared_ptr<const Music::SyncServiceResult> lastResult_;
    bool syncing_ = false;
    const std::shared_ptr<MV::Clock> clock_;
    MV::Clock::TimePoint syncStartedAt_;
    double lastSyncDuration_ = 0;
    // Syncs that ended with a result.
    uint64_t finishes_ = 0;
    MVRefusedSyncWork refused_;
    const std::shared_ptr<MVLostWatchHold> lostWatch_;
    Music::ListenerSet<MVPlaylistsSyncManagerListener> listeners_;
    const std::shared_ptr<MVMusicSyncServiceListener> serviceListener_;
    std::recursive_mutex mutex_;
};
