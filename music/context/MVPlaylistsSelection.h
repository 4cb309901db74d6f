#pragma once

#include "music/library/ListenerSet.h"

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
// sets survive restarts in the music settings. The screens, the
// loader's worker and the device's run loop all change it, so the sets are
// locked; listeners are called after the lock is released.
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

    // Each answers whether the state changed; an empty identity never does.
    bool select(const std::string& identity, MVPlaylistSelectionSource source);
    bool deselect(const std::string& identity, MVPlaylistSelectionSource source);
    bool reset(const std::string& identity, MVPlaylistSelectionSource source);
    // Resets every selected, then every deselected identity (source Auto).
    void resetAll();

    void addListener(MVPlaylistsSelectionListener* listener);
    void removeListener(MVPlaylistsSelectionListener* listener);

private:
    bool change(const std::string& identity, MVPlaylistSelectionSource source, MVPlaylistSelectionState target);
    // Called with the lock held.
    void save();
    void restore();

    MVMusicSettings* const settings_;
    std::set<std::string> selected_;
    std::set<std::string> deselected_;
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
