#pragma once

#include "music/library/ListenerSet.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

class MVMusicSettings;
class MVPlaylistsSelectionListener;

// The pending choice about one playlist.
enum MVPlaylistSelectionState : int {
    MVPlaylistSelectionStateNone = 0,
    MVPlaylistSelectionStateSelected = 1,
    MVPlaylistSelectionStateDeselected = 2,
};

// Who made a change of the selection.
enum MVPlaylistSelectionSource : int {
    MVPlaylistSelectionSourceAuto = 0,
    MVPlaylistSelectionSourceUser = 1,
};

// The user's pending choices: playlists to put on the watch (selected) and
// to take off it (deselected), each until a sync carries the choice out. Both
// sets survive restarts in the music settings, stored together by one write
// at each change, so that an exit or a cut at any instant keeps the whole
// choice. The screens, the loader's worker and the device's run loop all
// change it, so the sets are locked; listeners are called after the lock is
// released.
class MVPlaylistsSelection {
public:
    // Restores both sets from the settings.
    explicit MVPlaylistsSelection(MVMusicSettings* settings);
    MVPlaylistsSelection(const MVPlaylistsSelection&) = delete;
    MVPlaylistsSelection& operator=(const MVPlaylistsSelection&) = delete;

    static const char* sourceName(int source);

    MVPlaylistSelectionState state(const std::string& identity);
    bool isSelected(const std::string& identity);
    bool isDeselected(const std::string& identity);
    std::set<std::string> selectedPlaylists();
    std::set<std::string> deselectedPlaylists();
    // The folder of the copy on the watch each untick that noted one was
    // for, by identity.
    std::map<std::string, std::string> untickedCopies();

    // Each answers whether the state changed; an empty identity never does.
    bool select(const std::string& identity, MVPlaylistSelectionSource source);
    // An untick of another computer's copy notes the folder of that copy
    // (copyFolder): a copy that computer sends later, elsewhere, is its new
    // choice, which the untick does not take. It is stored in the same write.
    bool deselect(const std::string& identity, MVPlaylistSelectionSource source,
                  const std::string& copyFolder = std::string());
    bool reset(const std::string& identity, MVPlaylistSelectionSource source);
    // Resets every selected identity (source Auto), after a failed sync. An
    // untick stays: it only frees room, and the playlist the watch still
    // holds goes at the next run that reaches it.
    void resetAll();

    void addListener(MVPlaylistsSelectionListener* listener);
    void removeListener(MVPlaylistsSelectionListener* listener);

private:
    // The restore changes the sets without saving: they are what is stored.
    bool change(const std::string& identity, MVPlaylistSelectionSource source, MVPlaylistSelectionState target,
                const std::string& copyFolder = std::string(), bool save = true);
    // Called with the lock held.
    void save();
    void restore();

    MVMusicSettings* const settings_;
    std::set<std::string> selected_;
    std::set<std::string> deselected_;
    std::map<std::string, std::string> untickedCopies_;
    // The restore read the deselected set from the value an earlier version
    // kept it in, which goes once both sets are stored in one.
    bool olderUnticksStored_ = false;
    Music::ListenerSet<MVPlaylistsSelectionListener> listeners_;
    std::recursive_mutex mutex_;
};

class MVPlaylistsSelectionListener {
public:
    virtual ~MVPlaylistsSelectionListener() = default;

    virtual void selectionChanged(MVPlaylistsSelection* selection, const std::string& identity,
                                  MVPlaylistSelectionSource source, MVPlaylistSelectionState previousState,
                                  MVPlaylistSelectionState newState) = 0;
};
