#pragma once

#include "music/library/LocalPlaylistInfo.h"
#include "music/library/MVLoadLocalPlaylistOperation.h"
#include "music/library/MVSearchTracksOperation.h"
#include "music/library/PlaylistsManagerWork.h"
#include "toolkit/Clock.h"
#include "toolkit/MVTimerScheduler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MVInternalPlaylistsManagerListener;
class MVLocalTrackMetadataProvider;
class MVTrackReaderProvider;
class Operation;

// Owns the playlists the user makes in the program: their stored form, written
// through to the playlist database at every edit, and their loaded form,
// whose tracks carry readers and metadata read in the background. Files given
// by the user become entries through track searches.
class MVInternalPlaylistsManager : public MVTimerSchedulerDelegate {
public:
    enum State {
        Idle = 0,
        // Only ever the state of one playlist (playlistState).
        SearchingTracks = 1,
        LoadingTracks = 2,
    };

    static const char* stateName(State state);

    // Reads the playlist database anew and gives its records.
    using StoreReader = std::function<std::vector<Music::LocalPlaylistInfo>()>;

    // Changes of the playlists reach the listeners at most once per burst,
    // 10 ms after its first change, measured on the clock. A reload reads
    // through the reader; without one, the playlist database itself.
    explicit MVInternalPlaylistsManager(std::shared_ptr<MV::Clock> clock = nullptr, StoreReader readStore = nullptr);
    ~MVInternalPlaylistsManager() override;

    MVInternalPlaylistsManager(const MVInternalPlaylistsManager&) = delete;
    MVInternalPlaylistsManager& operator=(const MVInternalPlaylistsManager&) = delete;

    // A new empty playlist, stored at once.
    std::shared_ptr<const Music::LocalPlaylist> createPlaylist(const std::string& name);
    // The default name of the next new playlist ("New Playlist #4").
    std::string nextNewPlaylistName();
    void deletePlaylist(const std::string& playlistId);
    void renamePlaylist(const std::string& playlistId, const std::string& newName);
    // Paths of files or folders; their audio files are appended.
    void addTracks(const std::string& playlistId, const std::vector<std::string>& paths);
    void deleteTrack(const std::string& trackId, const std::string& playlistId);
    // The position counts in the list as it was before the move.
    void moveTrack(const std::string& trackId, int position, const std::string& playlistId);
    State playlistState(const std::string& playlistId);

    Music::LocalPlaylistMap playlists();
    State state();

    // Reads the database anew and loads every playlist.
    void reload();
    // Stops the loads of the reload: unfinished ones end early with what
    // they have, those with nothing worth keeping at once.
    void cancel();

    void addListener(MVInternalPlaylistsManagerListener* listener);
    void removeListener(MVInternalPlaylistsManagerListener* listener);

    // The provider of the tracks' readers; its ReplayGain switch follows the
    // music settings.
    std::shared_ptr<MVTrackReaderProvider> trackReaderProvider() const { return trackReaderProvider_; }

    void timerFired(MVTimerScheduler* timer) override;

private:
    void startTrackSearch(const std::shared_ptr<MVSearchTracksOperation>& operation);
    void tracksFound(const std::shared_ptr<Operation>& operation, const std::vector<Music::LocalTrackInfo>& tracks);
    void trackSearchCompleted(const std::shared_ptr<Operation>& operation);
    void startLoading(const Music::LocalPlaylistInfo& record);
    // Restarts the playlist's load with its edited record, so that a load of
    // the record as it was cannot put the old playlist back.
    void restartLoading(const Music::LocalPlaylistInfo& record);
    void loadProgress(const std::shared_ptr<Operation>& operation,
                      const std::shared_ptr<const Music::LocalPlaylist>& playlist);
    void loadCompleted(const std::shared_ptr<Operation>& operation);
    void cancelLoadingOperations();
    void setState(State state);
    void idleWhenLoaded();
    // Every write of a record to the database goes through these, so that a
    // reload can tell that the database changed while it read it.
    void storeRecord(const Music::LocalPlaylistInfo& record);
    void unstoreRecord(const Music::LocalPlaylistInfo& record);
    // The stored record of the playlist, compared without regard to case.
    std::vector<Music::LocalPlaylistInfo>::iterator findRecord(const std::string& playlistId);
    // The loaded playlist rebuilt with the record's description and tracks.
    void putRebuilt(const Music::LocalPlaylistInfo& record, const std::vector<Music::LocalTrackPtr>& tracks,
                    bool& changed);

    const StoreReader readStore_;
    std::vector<Music::LocalPlaylistInfo> playlistInfos_;
    // Counts the writes of records to the database.
    uint64_t storeWrites_ = 0;
    Music::LocalPlaylistMap playlists_;
    int newPlaylistCounter_ = 0;
    std::shared_ptr<MVTrackReaderProvider> trackReaderProvider_;
    std::shared_ptr<MVLocalTrackMetadataProvider> metadataProvider_;
    std::recursive_mutex mutex_;
    State state_ = Idle;
    // Its searches and loads are guarded by the mutex.
    Music::PlaylistsManagerWork<MVInternalPlaylistsManager, MVInternalPlaylistsManagerListener, MVSearchTracksOperation>
        work_;
};

// Every operation does nothing unless overridden, and is called without the
// manager's lock held.
class MVInternalPlaylistsManagerListener {
public:
    virtual ~MVInternalPlaylistsManagerListener() = default;

    virtual void stateChanged(MVInternalPlaylistsManager* manager, MVInternalPlaylistsManager::State oldState,
                              MVInternalPlaylistsManager::State newState);
    // The set of playlists or a playlist's content changed; from the timer.
    virtual void playlistsChanged(MVInternalPlaylistsManager* manager);
    // A track search for the playlist has just started.
    virtual void playlistChanged(MVInternalPlaylistsManager* manager, std::string playlistId);
    // A track search of the playlist ended while no load of it ran, or a load
    // of it ended.
    virtual void playlistTracksChanged(MVInternalPlaylistsManager* manager, std::string playlistId);
};
