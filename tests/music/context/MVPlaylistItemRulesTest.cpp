/*
 * Checks, table by table, the rules that turn a playlist and what is known of the watch into what
 * a row shows: its sync status, its notes and the action of its check button. A playlist of a
 * given kind is built from a local side, a watch side and a running operation, and the other facts
 * come in a separate structure. The status rule feeds the rule for the unread folder's note, while
 * the button's rule is given a status directly. Rows that differ in one column show which fact
 * decides.
 */
#include "tests/support/ModelBuilders.h"

#include "music/context/MVPlaylistItemRules.h"
#include "music/library/MVUniversalPlaylist.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using namespace modeltest;

namespace {

// Shapes of playlist, told apart by which side exists, whether its tracks are usable and whether
// an operation runs.
enum Kind {
    LocalOnly,
    NothingToSend,
    InSync,
    Modified,
    ModifiedNotReady,
    WatchIncomplete,
    WatchOnly,
    WatchOnlyIncomplete,
    Uploading,
    Deleting,
};

// Builds a fresh playlist of the given kind. Each kind fills at least one side of the merge, and
// the side left null is the one where the playlist does not exist. The resolved flag is passed on
// unchanged and matters for the note about missing playlists.
std::shared_ptr<MVUniversalPlaylist> playlist(Kind kind, bool resolved = true) {
    std::shared_ptr<const Music::LocalPlaylist> local;
    std::shared_ptr<const Music::RemotePlaylist> remote;
    // 0 stands for no operation; just Uploading and Deleting replace it.
    int operationKind = 0;
    switch (kind) {
    case LocalOnly:
        local = localPlaylist({{"a", localTrack("a")}});
        break;
    case NothingToSend:
        // The playlist has a track, but one with a reader error, so it is not empty and still has
        // nothing that could be sent.
        local = localPlaylist({{"a", localTrackWithReaderError("a", 2)}});
        break;
    case InSync:
        local = localPlaylist({{"a", localTrack("a")}});
        remote = remotePlaylist({{"a", remoteTrack("a")}});
        break;
    case Modified:
        // The local side has gained track b, which the copy on the watch lacks: that difference is
        // what makes it modified.
        local = localPlaylist({{"a", localTrack("a")}, {"b", localTrack("b")}});
        remote = remotePlaylist({{"a", remoteTrack("a")}});
        break;
    case ModifiedNotReady:
        // The same difference as Modified, but b has not been read yet, so the change cannot be
        // offered as an update.
        local = localPlaylist({{"a", localTrack("a")}, {"b", unreadLocalTrack("b")}});
        remote = remotePlaylist({{"a", remoteTrack("a")}});
        break;
    case WatchIncomplete:
        local = localPlaylist({{"a", localTrack("a")}});
        // Both sides list the same track, and the false marks the watch's copy of it as
        // incomplete. The playlist thus differs from InSync in this flag alone.
        remote = remotePlaylist({{"a", remoteTrack("a", false)}});
        break;
    case WatchOnly:
        remote = remotePlaylist({{"a", remoteTrack("a")}});
        break;
    case WatchOnlyIncomplete:
        remote = remotePlaylist({{"a", remoteTrack("a", false)}});
        break;
    case Uploading:
        local = localPlaylist({{"a", localTrack("a")}});
        operationKind = MVUniversalPlaylistSyncOperation::Upload;
        break;
    case Deleting:
        // A removal needs just the copy on the watch, so there is no local side here.
        remote = remotePlaylist({{"a", remoteTrack("a")}});
        operationKind = MVUniversalPlaylistSyncOperation::Delete;
        break;
    }
    auto operation =
        operationKind == 0 ? nullptr : MVUniversalPlaylistSyncOperation::create(operationKind, {}, std::nullopt);
    return MVUniversalPlaylist::create(resolved, Music::MergedPlaylist::create(local, remote), operation);
}

// The defaults, no error and storage information at hand, are the state in which the button is
// free to act. The flag for an unread folder is not set here; tests that need it set it on the
// result.
MVPlaylistItemRules::Facts facts(MVPlaylistSelectionState selection, bool connected, unsigned long error = 0,
                                 bool storage = true) {
    MVPlaylistItemRules::Facts result;
    result.selection = selection;
    result.deviceConnected = connected;
    result.currentError = error;
    result.hasStorageInfo = storage;
    return result;
}

const MVPlaylistSelectionState None = MVPlaylistSelectionStateNone;
const MVPlaylistSelectionState Selected = MVPlaylistSelectionStateSelected;
const MVPlaylistSelectionState Deselected = MVPlaylistSelectionStateDeselected;

// Several rules can fit one playlist, so the table pins their order as well as their results.
TEST(MVPlaylistItemRulesTest, SyncStatusTakesTheFirstRuleThatApplies) {
    struct Case {
        Kind kind;
        MVPlaylistSelectionState selection;
        bool connected;
        MVPlaylistSyncStatusCode status;
        // A folder on the watch that could not be read may hold it.
        bool mayBeInUnreadFolder = false;
    };
    // A running operation wins over choice and connection. A choice comes next, but it may depend
    // on the connection: InSync and Deselected gives QueuedForRemoval with the watch connected and
    // Synced without it, and WatchIncomplete and Selected gives Queued when connected and
    // Incomplete when not. With no choice made, the contents decide. An unread folder turns
    // NotOnWatch and NothingToSync into Unread, but leaves Queued and Synced as they are.
    const Case cases[] = {
        {Uploading, Selected, true, MVPlaylistSyncStatusUploading},
        {Uploading, Deselected, false, MVPlaylistSyncStatusUploading},
        {Deleting, Deselected, true, MVPlaylistSyncStatusDeleting},
        // A playlist that is not on the watch has no incomplete copy there.
        {LocalOnly, Selected, false, MVPlaylistSyncStatusQueued},
        {LocalOnly, Selected, true, MVPlaylistSyncStatusQueued},
        {WatchIncomplete, Selected, true, MVPlaylistSyncStatusQueued},
        {InSync, Selected, false, MVPlaylistSyncStatusQueued},
        {WatchIncomplete, Selected, false, MVPlaylistSyncStatusIncomplete},
        {InSync, Deselected, false, MVPlaylistSyncStatusSynced},
        {InSync, Deselected, true, MVPlaylistSyncStatusQueuedForRemoval},
        {WatchOnly, Deselected, true, MVPlaylistSyncStatusQueuedForRemoval},
        {InSync, None, true, MVPlaylistSyncStatusSynced},
        {LocalOnly, None, true, MVPlaylistSyncStatusNotOnWatch},
        {LocalOnly, Deselected, false, MVPlaylistSyncStatusNotOnWatch},
        {NothingToSend, None, true, MVPlaylistSyncStatusNothingToSync},
        {Modified, None, true, MVPlaylistSyncStatusModified},
        {WatchIncomplete, None, true, MVPlaylistSyncStatusIncomplete},
        {WatchOnly, None, false, MVPlaylistSyncStatusSynced},
        {WatchOnlyIncomplete, None, true, MVPlaylistSyncStatusIncomplete},
        // Doubt, not absence, for what is not shown on the watch; a choice
        // still waits.
        {LocalOnly, None, true, MVPlaylistSyncStatusUnread, true},
        {NothingToSend, None, false, MVPlaylistSyncStatusUnread, true},
        {LocalOnly, Selected, true, MVPlaylistSyncStatusQueued, true},
        {InSync, None, true, MVPlaylistSyncStatusSynced, true},
    };
    for (const Case& c : cases) {
        // The rows have no names, so the distance from the start of the array gives the index of
        // the one that failed, counted from 0.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        MVPlaylistItemRules::Facts known = facts(c.selection, c.connected);
        known.mayBeInUnreadFolder = c.mayBeInUnreadFolder;
        EXPECT_EQ(c.status, MVPlaylistItemRules::syncStatus(*playlist(c.kind), known));
    }
}

TEST(MVPlaylistItemRulesTest, NoteTellsOfMissingAndUpdatedPlaylists) {
    struct Case {
        Kind kind;
        bool resolved;
        MVPlaylistNote note;
    };
    // The first two rows differ only in resolved: a playlist found on the watch alone is called
    // missing once it is resolved, and not before. Modified and ModifiedNotReady differ in whether
    // track b has been read, and just the read one counts as updated. An incomplete copy on the
    // watch is no reason for a note.
    const Case cases[] = {
        {WatchOnly, true, MVPlaylistNoteNotFound},
        {WatchOnly, false, MVPlaylistNoteNone},
        {Modified, true, MVPlaylistNoteUpdated},
        {ModifiedNotReady, true, MVPlaylistNoteNone},
        {WatchIncomplete, true, MVPlaylistNoteNone},
        {InSync, true, MVPlaylistNoteNone},
        {LocalOnly, false, MVPlaylistNoteNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(c.note, MVPlaylistItemRules::note(*playlist(c.kind, c.resolved)));
    }
}

// A row that waits for a folder on the watch that could not be read says
// so, and an untick of it reads otherwise than a row that merely waits; a
// row that waits for nothing of such a folder says nothing of it.
TEST(MVPlaylistItemRulesTest, UnreadFolderNoteTellsWhatTheRowWaitsFor) {
    struct Case {
        Kind kind;
        MVPlaylistSelectionState selection;
        bool connected;
        bool mayBeInUnreadFolder;
        MVUnreadFolderNote note;
    };
    // LocalOnly with None and with Deselected differ in the choice alone and give Waiting and
    // RemovalWaits. InSync and Deselected gives RemovalWaits while connected; with the watch away
    // its status is Synced, no removal is queued, and the note is gone. The last three rows repeat
    // earlier ones with the folder flag off, which silences the note whatever the choice.
    const Case cases[] = {
        {LocalOnly, None, true, true, MVUnreadFolderNoteWaiting},
        {NothingToSend, None, true, true, MVUnreadFolderNoteWaiting},
        {LocalOnly, Selected, true, true, MVUnreadFolderNoteWaiting},
        {Modified, Selected, true, true, MVUnreadFolderNoteWaiting},
        {LocalOnly, Deselected, true, true, MVUnreadFolderNoteRemovalWaits},
        {InSync, Deselected, true, true, MVUnreadFolderNoteRemovalWaits},
        // Nothing waits for the folder: the copy is shown as it was, or the
        // watch is away, or an operation runs.
        {InSync, None, true, true, MVUnreadFolderNoteNone},
        {InSync, Deselected, false, true, MVUnreadFolderNoteNone},
        {Uploading, Selected, true, true, MVUnreadFolderNoteNone},
        // No such folder may hold it.
        {LocalOnly, None, true, false, MVUnreadFolderNoteNone},
        {LocalOnly, Selected, true, false, MVUnreadFolderNoteNone},
        {InSync, Deselected, true, false, MVUnreadFolderNoteNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        MVPlaylistItemRules::Facts known = facts(c.selection, c.connected);
        known.mayBeInUnreadFolder = c.mayBeInUnreadFolder;
        // The status is worked out by the real rule and not listed in the table, so this test
        // covers the two rules as a chain: a change in syncStatus() can make rows fail here too.
        const MVPlaylistSyncStatusCode status = MVPlaylistItemRules::syncStatus(*playlist(c.kind), known);
        EXPECT_EQ(c.note, MVPlaylistItemRules::unreadFolderNote(status, known));
    }
}

TEST(MVPlaylistItemRulesTest, CheckButtonActsByStatusAndCurrentError) {
    using R = MVPlaylistItemRules;
    struct Case {
        // A plain int and not the status type, so that the last row can pass 42, which matches no
        // status and must give no action.
        int status;
        Kind kind;
        unsigned long error;
        bool storage;
        R::Toggle toggle;
        // A folder on the watch that could not be read may hold it.
        bool mayBeInUnreadFolder = false;
    };
    // Errors 1 and 2 block selecting and deselecting, while 3 blocks neither. Resetting a choice
    // and cancelling an upload work under those errors and without storage information. Selecting
    // needs that information but deselecting does not: NotOnWatch with false gives ToggleNone,
    // Synced with false gives ToggleDeselect. For QueuedForRemoval the playlist matters: InSync
    // resets, LocalOnly has no copy shown on the watch and selects, and NothingToSend cannot be
    // selected and resets. A removal under way cannot be stopped.
    const Case cases[] = {
        {MVPlaylistSyncStatusNotOnWatch, LocalOnly, 0, true, R::ToggleSelect},
        {MVPlaylistSyncStatusNotOnWatch, LocalOnly, 3, true, R::ToggleSelect},
        {MVPlaylistSyncStatusNotOnWatch, LocalOnly, 1, true, R::ToggleNone},
        {MVPlaylistSyncStatusNotOnWatch, LocalOnly, 2, true, R::ToggleNone},
        {MVPlaylistSyncStatusNotOnWatch, LocalOnly, 0, false, R::ToggleNone},
        {MVPlaylistSyncStatusNotOnWatch, NothingToSend, 0, true, R::ToggleNone},
        {MVPlaylistSyncStatusUploading, Uploading, 1, false, R::ToggleCancelOperation},
        {MVPlaylistSyncStatusDeleting, Deleting, 0, true, R::ToggleNone},
        {MVPlaylistSyncStatusQueued, LocalOnly, 1, false, R::ToggleReset},
        {MVPlaylistSyncStatusQueuedForRemoval, InSync, 2, true, R::ToggleReset},
        {MVPlaylistSyncStatusQueuedForRemoval, WatchIncomplete, 0, true, R::ToggleReset},
        {MVPlaylistSyncStatusQueuedForRemoval, LocalOnly, 0, true, R::ToggleSelect},
        {MVPlaylistSyncStatusQueuedForRemoval, NothingToSend, 0, true, R::ToggleReset},
        // The copy shown is only what the library knew before its folder
        // went unread: a removal may have taken part of it.
        {MVPlaylistSyncStatusQueuedForRemoval, InSync, 0, true, R::ToggleSelect, true},
        {MVPlaylistSyncStatusSynced, InSync, 0, false, R::ToggleDeselect},
        {MVPlaylistSyncStatusSynced, InSync, 3, true, R::ToggleDeselect},
        {MVPlaylistSyncStatusSynced, InSync, 1, true, R::ToggleNone},
        {MVPlaylistSyncStatusModified, Modified, 2, true, R::ToggleNone},
        {MVPlaylistSyncStatusIncomplete, WatchOnlyIncomplete, 0, true, R::ToggleDeselect},
        {MVPlaylistSyncStatusIncomplete, LocalOnly, 0, true, R::ToggleNone},
        {MVPlaylistSyncStatusNothingToSync, NothingToSend, 0, true, R::ToggleNone},
        // Its folder on the watch may hold it: the untick waits for a
        // reading of it, unless the watch is away.
        {MVPlaylistSyncStatusUnread, LocalOnly, 0, true, R::ToggleDeselect, true},
        {MVPlaylistSyncStatusUnread, NothingToSend, 3, false, R::ToggleDeselect, true},
        {MVPlaylistSyncStatusUnread, LocalOnly, 1, true, R::ToggleNone, true},
        {MVPlaylistSyncStatusUnread, LocalOnly, 2, true, R::ToggleNone, true},
        {42, InSync, 0, true, R::ToggleNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // Choice and connection are the same for all rows, as the status under test is passed in
        // and not derived from them. Some rows therefore pair a status with a kind for which
        // syncStatus() would give another one, such as Incomplete with LocalOnly, to show that the
        // button looks at the playlist as well.
        MVPlaylistItemRules::Facts known = facts(None, true, c.error, c.storage);
        known.mayBeInUnreadFolder = c.mayBeInUnreadFolder;
        EXPECT_EQ(c.toggle, R::toggle(c.status, *playlist(c.kind), known));
    }
}

}  // namespace
