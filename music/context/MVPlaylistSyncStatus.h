#pragma once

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
    // Not shown on the watch, but a playlist folder there that could not be
    // read may hold it: whether it is on the watch is not known.
    MVPlaylistSyncStatusUnread = 9,
};

// The short note beside a playlist; the screens add NotEnoughSpace themselves.
enum MVPlaylistNote : int {
    MVPlaylistNoteNone = 0,
    MVPlaylistNoteNotFound = 1,
    MVPlaylistNoteUpdated = 2,
    MVPlaylistNoteNotEnoughSpace = 3,
};

// The note of a row that waits for a playlist folder on the watch that could
// not be read; it names the folder and why.
enum MVUnreadFolderNote : int {
    MVUnreadFolderNoteNone = 0,
    // Whether the playlist is there, or a tick of it, waits.
    MVUnreadFolderNoteWaiting = 1,
    // The untick is kept, and the removal waits.
    MVUnreadFolderNoteRemovalWaits = 2,
};
