#pragma once

#include "music/context/MVAllPlaylistsLoader.h"
#include "music/context/MVMusicDataProvider.h"
#include "music/context/MVMusicDeviceManager.h"
#include "music/context/MVMusicErrorsController.h"
#include "music/context/MVMusicRefreshManager.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/context/window/MVMusicWindowAutoConnection.h"
#include "music/context/window/MVSyncStatusText.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "settings/MVMusicSettings.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class MVMusicContext;

// The music window's reconciler: it hears the music managers, on whatever
// thread they speak, and turns their state into the window's lists, error and
// connection. It keeps the merged playlists view up to date through its
// loader and hands each new view to the window, tells the managers what
// comes next (refresh, select, reset, close the watch session), keeps the
// current error by its policy and runs the window's automatic connection. It
// touches no widget: what the screen must show reaches the window as posted
// messages.
class MVMusicWindowReconciler : public MVAllPlaylistsLoaderDelegate,
                                public MVMusicDeviceManagerListener,
                                public MVMusicDataProviderListener,
                                public MVLocalPlaylistsManagerListener,
                                public MVMusicRefreshManagerListener,
                                public MVPlaylistsSelectionListener,
                                public MVPlaylistsSyncManagerListener,
                                public MVMusicErrorsControllerListener,
                                public MVMusicWindowAutoConnection::Delegate,
                                public MVMusicSettingsListener {
public:
    // What the window does for the reconciler. Called on any thread: each
    // operation only stores and posts.
    class Window {
    public:
        virtual ~Window() = default;
        virtual bool post(unsigned code, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;
        // Gives the new view to the playlists view and, for the playlist it
        // shows, to the tracks view.
        virtual void handOver(const std::shared_ptr<const MVAllPlaylistsInfo>& info) = 0;
        // The "Playlist Loads" events of the view and, while the tracks view
        // shows a playlist, its "Errors" events.
        virtual void reportLoads(const std::shared_ptr<const MVAllPlaylistsInfo>& info) = 0;
        // The first time, lets the playlists view choose between its table
        // and the panel for an empty list.
        virtual void markLoaded() = 0;
    };

    // The messages the reconciler posts to the window (WM_APP+n).
    static constexpr unsigned StatusTextMessage = 0x8000 + 105;
    static constexpr unsigned StorageSegmentsMessage = 0x8000 + 106;
    // wParam: the error code; lParam: 1.
    static constexpr unsigned ShowErrorMessage = 0x8000 + 107;
    static constexpr unsigned NotificationMessage = 0x8000 + 110;
    // A sync started: the window hides the notification panel and starts
    // its progress timer; a sync finished: it stops the timer. Widgets and
    // window timers belong to the UI thread, and these news come on the
    // device's thread.
    static constexpr unsigned SyncStartedMessage = 0x8000 + 111;
    static constexpr unsigned SyncFinishedMessage = 0x8000 + 112;
    // A sync failed: the "Dropped Connection" event goes out.
    static constexpr unsigned DroppedConnectionMessage = 0x8000 + 115;

    MVMusicWindowReconciler(MVMusicContext* context, MVMusicSettings& settings, Window& window);
    // Stops first when still started.
    ~MVMusicWindowReconciler() override;

    MVMusicWindowReconciler(const MVMusicWindowReconciler&) = delete;
    MVMusicWindowReconciler& operator=(const MVMusicWindowReconciler&) = delete;

    // Starts the first load, listens to every manager, starts the automatic
    // connection and sets the current error.
    void start();
    // Once this returns no manager, loader, automatic connection or timer
    // calls in again: the calls under way on other threads are waited for.
    void stop();

    void load();
    bool isLoading();
    // The latest view; empty until the first load.
    std::shared_ptr<const MVAllPlaylistsInfo> info();
    bool isRefreshing();
    // Computes the code of the current error and stores it with the errors
    // controller.
    void updateCurrentError();
    MVMusicErrorCode currentError();
    // The version name of the user's watch record, or "watch".
    std::string deviceName();
    // What the status line is made of now.
    MVSyncStatusText::Inputs statusInputs();

    MVMusicContext* context() const { return context_; }
    const std::shared_ptr<MVPlaylistsSelection>& selection() const { return selection_; }
    const std::shared_ptr<MVPlaylistsSyncManager>& syncManager() const { return syncManager_; }
    const std::shared_ptr<MVAllPlaylistsLoader>& loader() const { return loader_; }
    MVMusicWindowAutoConnection& autoConnection() { return autoConnection_; }
    bool isRefreshPending() const { return refreshPending_; }

    void loaderFinished(const std::shared_ptr<MVAllPlaylistsLoader>& loader) override;
    void currentDeviceChanged(MVMusicDeviceManager* manager) override;
    void connectionStatusChanged(MVMusicDeviceManager* manager, MVMusicDeviceConnectionState oldState,
                                 MVMusicDeviceError oldError, MVMusicDeviceConnectionState newState,
                                 MVMusicDeviceError newError) override;
    void deviceDataChanged(MVMusicDataProvider* provider) override;
    void playlistsChanged(MVLocalPlaylistsManager* manager) override;
    void refreshStarted(MVMusicRefreshManager* manager) override;
    void refreshFinished(MVMusicRefreshManager* manager) override;
    void selectionChanged(MVPlaylistsSelection* selection, const std::string& identity,
                          MVPlaylistSelectionSource source, MVPlaylistSelectionState previousState,
                          MVPlaylistSelectionState newState) override;
    void syncStarted(MVPlaylistsSyncManager* manager) override;
    void syncFinished(MVPlaylistsSyncManager* manager,
                      const std::shared_ptr<const Music::SyncServiceResult>& result) override;
    void operationStarted(MVPlaylistsSyncManager* manager,
                          const std::shared_ptr<Music::SyncServiceOperation>& operation) override;
    void operationFinished(MVPlaylistsSyncManager* manager,
                           const std::shared_ptr<Music::SyncServiceOperation>& operation) override;
    void currentErrorChanged(MVMusicErrorsController* controller) override;
    void autoConnectionStarted() override;
    void autoConnectionStopped() override;
    void musicFoldersChanged(MVMusicSettings* settings) override;
    void libraryChanged(MVMusicSettings* settings) override;

private:
    void settingsChanged(MVMusicSettings* settings);
    // Removes this object from every manager's listeners.
    void leave();
    bool isSyncing();
    void operationChanged(MVPlaylistsSyncManager* manager);

    MVMusicContext* const context_;
    MVMusicSettings& settings_;
    Window& window_;
    const std::shared_ptr<MVMusicDeviceManager> deviceManager_;
    const std::shared_ptr<MVMusicDataProvider> dataProvider_;
    const std::shared_ptr<MVLocalPlaylistsManager> localPlaylistsManager_;
    const std::shared_ptr<MVMusicRefreshManager> refreshManager_;
    const std::shared_ptr<MVPlaylistsSelection> selection_;
    const std::shared_ptr<MVPlaylistsSyncManager> syncManager_;
    const std::shared_ptr<MVMusicErrorsController> errorsController_;
    const std::shared_ptr<MVAllPlaylistsLoader> loader_;
    MVMusicWindowAutoConnection autoConnection_;

    std::mutex infoMutex_;
    std::shared_ptr<const MVAllPlaylistsInfo> info_;
    std::atomic<bool> refreshPending_{true};
    std::atomic<bool> reportLoads_{false};
    // The local playlists changed while a load ran on older ones.
    std::atomic<bool> loadAgain_{false};
    bool started_ = false;
};
