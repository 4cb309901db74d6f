#pragma once

#include "music/context/MVMusicDeviceService.h"
#include "music/context/MVRemotePlaylistsLoader.h"
#include "music/library/ListenerSet.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "music/sync/devicedata/DeviceData.h"

#include <memory>
#include <mutex>

class MVMusicDataProvider;
class MVMusicRefreshManager;

// Both operations do nothing unless overridden.
class MVMusicRefreshManagerListener {
public:
    virtual ~MVMusicRefreshManagerListener() = default;

    virtual void refreshStarted(MVMusicRefreshManager* manager);
    virtual void refreshFinished(MVMusicRefreshManager* manager);
};

// Reloads the local playlists and the watch's playlists at once, and counts
// as refreshing while either is busy; it keeps the device data of the moment
// refreshing began.
//
// It hears of the local scan and of the watch's load on those managers'
// threads, while the screens call it: it decides under its own lock and calls
// the other managers, the loader and its listeners only after releasing it.
class MVMusicRefreshManager : public MVMusicDeviceService,
                              public MVLocalPlaylistsManagerListener,
                              public MVRemotePlaylistsLoaderDelegate {
public:
    // What a refresh reads again: nothing, both sides (the local playlists
    // and the watch's), or the local playlists only.
    enum RefreshType : unsigned long {
        RefreshNothing = 0,
        RefreshAll = 1,
        RefreshLocal = 2,
    };

    MVMusicRefreshManager(MVMusicDataProvider* dataProvider,
                          std::shared_ptr<MVLocalPlaylistsManager> localPlaylistsManager);
    ~MVMusicRefreshManager() override;

    void start() override;
    void stop() override;

    void refresh(RefreshType type);
    void cancel();
    bool isRefreshing();
    // The device data captured when refreshing began; empty otherwise.
    std::shared_ptr<const Music::DeviceData> deviceData();

    void addListener(MVMusicRefreshManagerListener* listener);
    void removeListener(MVMusicRefreshManagerListener* listener);

    void scanStateChanged(MVLocalPlaylistsManager* manager, MVLocalPlaylistsManager::ScanState from,
                          MVLocalPlaylistsManager::ScanState to) override;
    void remotePlaylistsLoaderStarted(MVRemotePlaylistsLoader* loader) override;
    void remotePlaylistsLoaderFinished(MVRemotePlaylistsLoader* loader,
                                       const std::shared_ptr<const Music::RefreshServiceResult>& result) override;

protected:
    void bound(const std::shared_ptr<Music::MovaroMusicDevice>& device) override;
    void unbound(const std::shared_ptr<Music::MovaroMusicDevice>& device) override;

private:
    void setRefreshing(bool refreshing);
    void checkFinished();
    // The local scan still counts as part of the refresh: searching, or
    // loading tracks of a refresh that was not cancelled.
    bool localReloading();
    // Makes the loader current; the one it replaces loses its delegate and is
    // cancelled. Called without the lock held.
    void setRemoteLoader(const std::shared_ptr<MVRemotePlaylistsLoader>& loader);
    static void retire(const std::shared_ptr<MVRemotePlaylistsLoader>& loader);
    bool isCurrent(MVRemotePlaylistsLoader* loader);

    Music::ListenerSet<MVMusicRefreshManagerListener> listeners_;
    std::shared_ptr<Music::RefreshService> refreshService_;
    bool cancelled_ = false;
    std::shared_ptr<Music::MovaroMusicDevice> device_;
    std::shared_ptr<const Music::DeviceData> deviceData_;
    MVMusicDataProvider* const dataProvider_;
    bool refreshing_ = false;
    const std::shared_ptr<MVLocalPlaylistsManager> localPlaylistsManager_;
    std::shared_ptr<MVRemotePlaylistsLoader> remoteLoader_;
    // The local scan's state as last told, so that deciding whether the
    // reload ended never takes the local manager's lock.
    MVLocalPlaylistsManager::ScanState localScanState_ = MVLocalPlaylistsManager::NotStarted;
    // While refresh starts both sides, a side that ends at once (an empty
    // music folder) must not end the refresh before the other side began.
    bool startingRefresh_ = false;
    std::recursive_mutex mutex_;
};
