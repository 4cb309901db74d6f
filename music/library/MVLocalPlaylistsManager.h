#pragma once

#include "music/library/MVInternalPlaylistsManager.h"
#include "music/library/MVLoadLocalPlaylistOperation.h"
#include "music/library/MVMusicService.h"
#include "music/library/MVSearchLocalPlaylistsOperation.h"
#include "music/library/PlaylistsManagerWork.h"
#include "settings/MVMusicSettings.h"
#include "toolkit/AnnouncingMutex.h"
#include "toolkit/Clock.h"
#include "toolkit/MVTimerScheduler.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class MVLocalPlaylistsManagerListener;
class MVLocalPlaylistsManagerScanParams;
class MVTrackReaderProvider;
class Operation;

// Keeps the one list of the user's local playlists: those of the iTunes
// library, of the M3U and WPL files in the music folders, and the user's own
// playlists of the internal manager it owns. A scan runs the searches in the
// background and loads every playlist found; listeners hear of list changes
// (those of loads coalesced over 500 ms) and of every scan state change.
class MVLocalPlaylistsManager : public MVTimerSchedulerDelegate,
                                public MVMusicService,
                                public MVMusicSettingsListener,
                                public MVInternalPlaylistsManagerListener {
public:
    enum ScanState {
        NotStarted = 0,
        SearchingPlaylists = 1,
        LoadingTracks = 2,
    };

    static const char* scanStateName(ScanState state);
    static const char* sourceName(int sourceType);

    // The timers of both managers run on the clock.
    explicit MVLocalPlaylistsManager(MVMusicSettings* musicSettings, std::shared_ptr<MV::Clock> clock = nullptr);
    ~MVLocalPlaylistsManager() override;

    // Both reset the manager.
    void start() override;
    void stop() override;

    // Starts or restarts a scan.
    void scan();
    // Stops the scan, keeping what was found.
    void cancel();
    // Stops everything and empties the list.
    void reset();

    bool isScanning();
    ScanState scanState();
    // At least one scan has ended since the last reset.
    bool scanFinished();
    Music::LocalPlaylistMap playlists();
    std::shared_ptr<MVInternalPlaylistsManager> internalPlaylistsManager() const { return internalPlaylistsManager_; }
    // The provider of the found playlists' readers.
    std::shared_ptr<MVTrackReaderProvider> trackReaderProvider() const { return trackReaderProvider_; }

    void addListener(MVLocalPlaylistsManagerListener* listener);
    void removeListener(MVLocalPlaylistsManagerListener* listener);

    void timerFired(MVTimerScheduler* timer) override;
    void settingChanged(MVMusicSettings* settings) override;
    void stateChanged(MVInternalPlaylistsManager* manager, MVInternalPlaylistsManager::State oldState,
                      MVInternalPlaylistsManager::State newState) override;
    void playlistsChanged(MVInternalPlaylistsManager* manager) override;

private:
    void startSearch(int sourceType, const std::shared_ptr<MVSearchLocalPlaylistsOperation>& operation);
    void playlistsFound(const std::shared_ptr<Operation>& operation, std::vector<Music::LocalPlaylistInfo>&& playlists);
    void searchCompleted(const std::shared_ptr<Operation>& operation);
    void loadPlaylist(Music::LocalPlaylistInfo record);
    void loadProgress(const std::shared_ptr<Operation>& operation,
                      const std::shared_ptr<const Music::LocalPlaylist>& playlist);
    void loadCompleted(const std::shared_ptr<Operation>& operation);
    void removeStalePlaylists(const std::set<std::string>& kept, int sourceType);
    void finishScanIfIdle();
    // Ends the scan when nothing runs any more; true when it did.
    bool finishIfNothingRuns();
    // An immediate announcement is made once the lock is released, and
    // takes the changes the timer waits for with it.
    void notifyPlaylistsChanged(bool immediate);
    void setScanState(ScanState state);
    void cancelSearches();
    void applyReplayGain();

    Music::LocalPlaylistMap playlists_;
    std::shared_ptr<MVTrackReaderProvider> trackReaderProvider_;
    // One track object per file across the found playlists.
    const std::shared_ptr<Music::LocalTrackTable> trackTable_;
    std::shared_ptr<MVInternalPlaylistsManager> internalPlaylistsManager_;
    std::shared_ptr<MVLocalPlaylistsManagerScanParams> scanParams_;
    MVMusicSettings* const musicSettings_;
    ScanState scanState_ = NotStarted;
    bool scanFinished_ = false;
    // While scan() starts its searches and the internal reload, a search or
    // reload that ends at once must not end the scan still being set up.
    int startingScans_ = 0;
    // Listeners are told only once it is released: they call other managers,
    // which call this one under their own locks.
    MV::AnnouncingMutex mutex_;
    // Its searches and loads are guarded by the mutex.
    Music::PlaylistsManagerWork<MVLocalPlaylistsManager, MVLocalPlaylistsManagerListener, MVSearchLocalPlaylistsOperation>
        work_;
};

// Every operation does nothing unless overridden, and is called without the
// manager's lock held; the scan's states arrive in the order they changed.
class MVLocalPlaylistsManagerListener {
public:
    virtual ~MVLocalPlaylistsManagerListener() = default;

    virtual void playlistsChanged(MVLocalPlaylistsManager* manager);
    virtual void scanStateChanged(MVLocalPlaylistsManager* manager, MVLocalPlaylistsManager::ScanState from,
                                  MVLocalPlaylistsManager::ScanState to);
};
