#pragma once

#include "music/context/MVMusicRefreshServiceListener.h"
#include "music/library/DelegateSlot.h"
#include "toolkit/AnnouncingMutex.h"

#include <memory>

class MVRemotePlaylistsLoader;

class MVRemotePlaylistsLoaderDelegate {
public:
    virtual ~MVRemotePlaylistsLoaderDelegate() = default;

    virtual void remotePlaylistsLoaderStarted(MVRemotePlaylistsLoader* loader);
    virtual void remotePlaylistsLoaderFinished(MVRemotePlaylistsLoader* loader,
                                               const std::shared_ptr<const Music::RefreshServiceResult>& result) = 0;
};

// One load of the watch's playlists: one run of the device's refresh
// service. Its owner starts it from the UI thread while the service reports
// on the device's run loop, so its state is locked. The delegate hears of the
// start and the end in that order, never with the lock held nor while the
// service is called; clearing the delegate waits for a call of it.
class MVRemotePlaylistsLoader : public MVMusicRefreshServiceListenerDelegate,
                                public std::enable_shared_from_this<MVRemotePlaylistsLoader> {
public:
    enum State : unsigned long {
        Idle = 0,
        // The service's run is scheduled.
        Started = 1,
        Running = 2,
    };

    // The service may be empty: the load then cannot start.
    static std::shared_ptr<MVRemotePlaylistsLoader> create(const std::shared_ptr<Music::RefreshService>& service);
    // Lets the service go without cancelling it.
    ~MVRemotePlaylistsLoader() override;

    MVRemotePlaylistsLoader(const MVRemotePlaylistsLoader&) = delete;
    MVRemotePlaylistsLoader& operator=(const MVRemotePlaylistsLoader&) = delete;

    // True when the service's run is scheduled or running.
    bool start();
    void cancel();
    State state();
    void setDelegate(MVRemotePlaylistsLoaderDelegate* delegate);

    void refreshStateChanged(const std::shared_ptr<Music::RefreshService>& service, Music::Service::State oldState,
                             Music::Service::State newState,
                             const std::shared_ptr<const Music::RefreshServiceResult>& result) override;

private:
    explicit MVRemotePlaylistsLoader(const std::shared_ptr<Music::RefreshService>& service);

    void setState(State state);
    void finish(std::shared_ptr<const Music::RefreshServiceResult> result);

    const std::shared_ptr<MVMusicRefreshServiceListener> listener_;
    Music::DelegateSlot<MVRemotePlaylistsLoaderDelegate> delegate_;
    State state_ = Idle;
    MV::AnnouncingMutex mutex_;
};
