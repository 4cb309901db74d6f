#pragma once

#include "music/context/MVPlaylistsSelection.h"

class MVUniversalPlaylist;

// The sync status of a playlist row.
enum MVPlaylistSyncStatusCode : int {
    // Only on the computer, no track that could be sent.
    MVPlaylistSyncStatusNothingToSync = 0,
    // Only on the computer, not chosen.
    MVPlaylistSyncStatusNotOnWatch = 1,
    MVPlaylistSyncStatusUploading = 2,
    MVPlaylistSyncStatusDeleting = 3,
    // Chosen to be put on the watch, waiting for a sync.
    MVPlaylistSyncStatusQueued = 4,
    // Chosen to be taken off the connected watch.
    MVPlaylistSyncStatusQueuedForRemoval = 5,
    // On the watch and in sync, or only on the watch.
    MVPlaylistSyncStatusSynced = 6,
    // On the watch, and the computer's copy changed.
    MVPlaylistSyncStatusModified = 7,
    // On the watch with tracks missing there; or chosen while the watch is
    // away and its copy is incomplete.
    MVPlaylistSyncStatusIncomplete = 8,
};

// The short note beside a playlist; the screens add NotEnoughSpace themselves.
enum MVPlaylistNote : int {
    MVPlaylistNoteNone = 0,
    MVPlaylistNoteNotFound = 1,
    MVPlaylistNoteUpdated = 2,
    MVPlaylistNoteNotEnoughSpace = 3,
};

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
    static bool canSelect(const MVUniversalPlaylist& playlist, const Facts& facts);
    static bool canDeselect(const MVUniversalPlaylist& playlist, const Facts& facts);
    static Toggle toggle(int status, const MVUniversalPlaylist& playlist, const Facts& facts);
};
