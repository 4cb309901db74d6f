#pragma once

#include "music/context/MVPlaylistSyncStatus.h"
#include "music/context/MVPlaylistsSelection.h"

class MVUniversalPlaylist;

// The rules that turn one merged playlist and what the music context knows
// of it into the row's status, note and check-button action.
class MVPlaylistItemRules {
public:
    // What the context tells about the playlist and the watch.
    struct Facts {
        MVPlaylistSelectionState selection = MVPlaylistSelectionStateNone;
        // The device manager's connection state is connected.
        bool deviceConnected = false;
        // The errors controller's current error.
        unsigned long currentError = 0;
        // The snapshot holds the watch's storage figures.
        bool hasStorageInfo = false;
        // A playlist folder the watch's reading could not read may hold the
        // playlist: it is not shown on the watch, or the copy shown is what
        // the library knew before, in such a folder.
        bool mayBeInUnreadFolder = false;
    };

    // What the check button does in a status.
    enum Toggle : int {
        ToggleNone = 0,
        ToggleSelect = 1,
        ToggleCancelOperation = 2,
        ToggleReset = 3,
        ToggleDeselect = 4,
    };

    static MVPlaylistSyncStatusCode syncStatus(const MVUniversalPlaylist& playlist, const Facts& facts);
    static MVPlaylistNote note(const MVUniversalPlaylist& playlist);
    // What the row in the status waits for of a folder that could not be read.
    static MVUnreadFolderNote unreadFolderNote(int status, const Facts& facts);
    static bool canSelect(const MVUniversalPlaylist& playlist, const Facts& facts);
    static bool canDeselect(const MVUniversalPlaylist& playlist, const Facts& facts);
    static Toggle toggle(int status, const MVUniversalPlaylist& playlist, const Facts& facts);

private:
    // No error says the watch is away or its transfer was cut.
    static bool reachesWatch(const Facts& facts);
};
