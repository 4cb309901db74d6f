#include "music/context/MVPlaylistItemRules.h"

#include "music/context/MVMusicErrorsController.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/library/MergedPlaylist.h"

MVPlaylistSyncStatusCode MVPlaylistItemRules::syncStatus(const MVUniversalPlaylist& playlist, const Facts& facts) {
    const Music::MergedPlaylist& merged = *playlist.mergedPlaylist();
    if (const auto operation = playlist.syncOperation())
        return operation->kind() == MVUniversalPlaylistSyncOperation::Upload ? MVPlaylistSyncStatusUploading
                                                                             : MVPlaylistSyncStatusDeleting;
    if (facts.selection == MVPlaylistSelectionStateSelected)
        return facts.deviceConnected || !playlist.hasMissingRemoteTracks() ? MVPlaylistSyncStatusQueued
                                                                            : MVPlaylistSyncStatusIncomplete;
    if (facts.deviceConnected && facts.selection == MVPlaylistSelectionStateDeselected)
        return MVPlaylistSyncStatusQueuedForRemoval;
    if (merged.state == Music::MergedPlaylist::InSync)
        return MVPlaylistSyncStatusSynced;
    // Doubt, not absence: offered to be sent, it would be held back all the
    // same until its folder is read.
    if (!merged.hasRemote() && facts.mayBeInUnreadFolder)
        return MVPlaylistSyncStatusUnread;
    if (!merged.hasRemote())
        return merged.state == Music::MergedPlaylist::NothingToSync ? MVPlaylistSyncStatusNothingToSync
                                                                    : MVPlaylistSyncStatusNotOnWatch;
    if (playlist.hasMissingRemoteTracks())
        return MVPlaylistSyncStatusIncomplete;
    return merged.local ? MVPlaylistSyncStatusModified : MVPlaylistSyncStatusSynced;
}

MVPlaylistNote MVPlaylistItemRules::note(const MVUniversalPlaylist& playlist) {
    const Music::MergedPlaylist& merged = *playlist.mergedPlaylist();
    if (!merged.local)
        return playlist.creatorFlag() ? MVPlaylistNoteNotFound : MVPlaylistNoteNone;
    if (merged.state == Music::MergedPlaylist::Modified && !playlist.hasMissingRemoteTracks() &&
        merged.local->complete)
        return MVPlaylistNoteUpdated;
    return MVPlaylistNoteNone;
}

MVUnreadFolderNote MVPlaylistItemRules::unreadFolderNote(int status, const Facts& facts) {
    if (!facts.mayBeInUnreadFolder)
        return MVUnreadFolderNoteNone;
    switch (status) {
    case MVPlaylistSyncStatusUnread:
    case MVPlaylistSyncStatusQueued:
        // A tick is not sent while the folder may hold the playlist.
        return MVUnreadFolderNoteWaiting;
    case MVPlaylistSyncStatusQueuedForRemoval:
        // Nothing of the folder is deleted while it cannot be listed.
        return MVUnreadFolderNoteRemovalWaits;
    default:
        return MVUnreadFolderNoteNone;
    }
}

bool MVPlaylistItemRules::canSelect(const MVUniversalPlaylist& playlist, const Facts& facts) {
    return facts.hasStorageInfo && playlist.mergedPlaylist()->isSyncable() &&
           (facts.currentError == MVMusicErrorNone || facts.currentError == MVMusicErrorStorageFull);
}

bool MVPlaylistItemRules::canDeselect(const MVUniversalPlaylist& playlist, const Facts& facts) {
    return playlist.mergedPlaylist()->hasRemote() && reachesWatch(facts);
}

bool MVPlaylistItemRules::reachesWatch(const Facts& facts) {
    return facts.currentError != MVMusicErrorWatchDisconnected &&
           facts.currentError != MVMusicErrorTransferInterrupted;
}

MVPlaylistItemRules::Toggle MVPlaylistItemRules::toggle(int status, const MVUniversalPlaylist& playlist,
                                                        const Facts& facts) {
    switch (status) {
    case MVPlaylistSyncStatusNotOnWatch:
        return canSelect(playlist, facts) ? ToggleSelect : ToggleNone;
    case MVPlaylistSyncStatusUploading:
        return ToggleCancelOperation;
    case MVPlaylistSyncStatusQueued:
        return ToggleReset;
    case MVPlaylistSyncStatusQueuedForRemoval: {
        // Taking an untick back keeps the playlist on the watch. Where the
        // last reading does not show it there (its removal went ahead, or
        // its folder could not be read, and a copy shown is only what the
        // library knew before), a removal may have taken part of it, and
        // only sending it again keeps it: the click ticks it, and the tick
        // holds until a reading shows the playlist whole.
        const Music::MergedPlaylist& merged = *playlist.mergedPlaylist();
        const bool read = merged.hasRemote() && !facts.mayBeInUnreadFolder;
        return !read && merged.local && merged.state != Music::MergedPlaylist::NothingToSync ? ToggleSelect
                                                                                             : ToggleReset;
    }
    case MVPlaylistSyncStatusSynced:
    case MVPlaylistSyncStatusModified:
    case MVPlaylistSyncStatusIncomplete:
        return canDeselect(playlist, facts) ? ToggleDeselect : ToggleNone;
    case MVPlaylistSyncStatusUnread:
        // The watch may well hold it: the untick is stored and shown, and
        // carried out once a reading finds the playlist there, deleting
        // nothing before.
        return reachesWatch(facts) ? ToggleDeselect : ToggleNone;
    default:
        return ToggleNone;
    }
}
