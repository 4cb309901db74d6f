#include "LoaderFixtures.h"

#include "music/context/MVAllPlaylistsInfo.h"
#include "music/context/MVPlaylistItem.h"
#include "music/library/MVUniversalPlaylistTrack.h"

#include <gtest/gtest.h>

#include <locale>
#include <set>
#include <thread>
#include <vector>

using namespace contexttest;

namespace {

TEST(MVAllPlaylistsLoaderOperationTest, NothingToMergeGivesAnEmptyView) {
    const auto info = run(MVAllPlaylistsLoaderOperation::Inputs());
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->playlists().empty());
    EXPECT_TRUE(info->listedIdentities().empty());
    EXPECT_TRUE(info->storagePlaylists().empty());
    EXPECT_TRUE(info->syncLists().playlistsToDelete.empty());
    EXPECT_TRUE(info->syncLists().playlistsToUpload.empty());
    EXPECT_FALSE(info->storageInfo());
    EXPECT_EQ("", info->currentOperationIdentity());
    EXPECT_FALSE(info->playlistForIdentity(""));
}

TEST(MVAllPlaylistsLoaderOperationTest, PairsEachWatchPlaylistWithItsLocalCopy) {
    auto in = inputs();
    const auto mixLocal = local("mix", "Mix");
    const auto mixWatch = watch("mix", "Mix");
    addLocal(in, mixLocal);
    addWatch(in, mixWatch);
    addLocal(in, local("solo", "Solo"));
    addWatch(in, watch("away", "Away"));
    const auto info = run(in);
    ASSERT_EQ(3u, info->playlistMap().size());
    const auto mix = info->playlistForIdentity(identityText("mix"));
    ASSERT_TRUE(mix);
    EXPECT_EQ(mixLocal, mix->mergedPlaylist()->local);
    EXPECT_EQ(mixWatch, mix->mergedPlaylist()->remote);
    EXPECT_FALSE(info->playlistForIdentity(identityText("away"))->mergedPlaylist()->local);
    EXPECT_FALSE(info->playlistForIdentity(identityText("solo"))->mergedPlaylist()->remote);
}

// The operation the sync runs shows its own view of the playlist, even when
// neither side is listed any more.
TEST(MVAllPlaylistsLoaderOperationTest, TheRunningOperationsPlaylistWinsOverTheWatchsCopy) {
    auto in = inputs();
    addWatch(in, watch("up", "Up"));
    const auto operationLocal = local("up", "Up", "b");
    const auto operationWatch = watch("up", "Up");
    MVAllPlaylistsLoaderOperation::RunningOperation operation;
    operation.identifier = identityText("up");
    operation.playlist = operationLocal;
    operation.remotePlaylist = operationWatch;
    operation.pendingTrackKeys = {"K:b"};
    operation.currentTrackKey = std::string("K:b");
    in.runningOperation = operation;
    const auto info = run(in);
    const auto up = info->playlistForIdentity(identityText("up"));
    ASSERT_TRUE(up && up->syncOperation());
    EXPECT_EQ(MVUniversalPlaylistSyncOperation::Upload, up->syncOperation()->kind());
    EXPECT_EQ(operationLocal, up->mergedPlaylist()->local);
    EXPECT_EQ(operationWatch, up->mergedPlaylist()->remote);
    EXPECT_TRUE(up->syncOperation()->containsTrack("K:b"));
    EXPECT_EQ("K:b", up->syncOperation()->detail());
    EXPECT_EQ(identityText("up"), info->currentOperationIdentity());

    MVAllPlaylistsLoaderOperation::RunningOperation removal;
    removal.identifier = identityText("gone");
    removal.remotePlaylist = watch("gone", "Gone");
    auto alone = inputs();
    alone.runningOperation = removal;
    const auto gone = run(alone)->playlistForIdentity(identityText("gone"));
    ASSERT_TRUE(gone && gone->syncOperation());
    EXPECT_EQ(MVUniversalPlaylistSyncOperation::Delete, gone->syncOperation()->kind());
}

TEST(MVAllPlaylistsLoaderOperationTest, AWatchPlaylistWithoutLocalCopyIsResolvedOnceItsOriginIsClear) {
    struct Case {
        const char* what;
        std::string machine;
        bool scanCompleted;
        int scanState;
        // 0: nothing captured; 1: captured without it; 2: captured with it.
        int captured;
        bool resolved;
    };
    const Case cases[] = {
        {"from another computer", "elsewhere", false, 1, 0, true},
        {"before any scan ended", kThisMachine, false, 0, 0, false},
        {"after a scan", kThisMachine, true, 0, 0, true},
        {"searching, nothing captured", kThisMachine, true, 1, 0, true},
        {"searching, new since the capture", kThisMachine, true, 1, 1, false},
        {"searching, on the watch before", kThisMachine, true, 1, 2, true},
        {"loading tracks, new since the capture", kThisMachine, true, 2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = inputs();
        in.scanCompleted = c.scanCompleted;
        in.scanState = c.scanState;
        addWatch(in, watch("w", "W", "a", c.machine));
        if (c.captured != 0) {
            auto captured = std::make_shared<MVAllPlaylistsLoaderOperation::WatchPlaylistMap>();
            if (c.captured == 2)
                (*captured)[identityText("w", c.machine)] = watch("w", "W", "a", c.machine);
            in.refreshPlaylists = captured;
        }
        EXPECT_EQ(c.resolved, run(in)->playlistForIdentity(identityText("w", c.machine))->creatorFlag());
    }
    auto withLocal = inputs();
    withLocal.scanCompleted = false;
    addLocal(withLocal, local("l", "L"));
    EXPECT_TRUE(run(withLocal)->playlistForIdentity(identityText("l"))->creatorFlag());
}

TEST(MVAllPlaylistsLoaderOperationTest, TableOrderPutsOwnPlaylistsFirstThenNames) {
    std::locale::global(std::locale::classic());
    auto in = inputs();
    addLocal(in, local("p1", "abc"));
    addLocal(in, local("p2", "ABD"));
    addLocal(in, local("p3", "abc"));
    addLocal(in, local("p4", "Abc"));
    addLocal(in, database("d1", "zz older", 100));
    addLocal(in, database("d2", "zz newer", 200));
    addLocal(in, database("d3", "aa same time", 100));
    addWatch(in, watch("w1", "Ab"));
    const auto info = run(in);
    const std::vector<std::string> expected = {"zz newer", "aa same time", "zz older", "Ab",
                                               "Abc",      "abc",          "abc",      "ABD"};
    EXPECT_EQ(expected, names(info->playlists()));
    // Equal names fall back to the identities.
    EXPECT_EQ(identityText("p1"), info->playlists()[5]->identity());
    EXPECT_EQ(identityText("p3"), info->playlists()[6]->identity());
}

TEST(MVAllPlaylistsLoaderOperationTest, ListedPlaylistsKeepTheirPlacesFromLoadToLoad) {
    auto in = inputs();
    addWatch(in, watch("b", "Beta"));
    addWatch(in, watch("c", "Gamma"));
    addLocal(in, local("x", "Unchosen"));
    const auto first = run(in);
    EXPECT_EQ((std::vector<std::string>{identityText("b"), identityText("c")}), first->listedIdentities());

    addWatch(in, watch("a", "Alpha"));
    addLocal(in, local("s", "Chosen"));
    in.selected = {identityText("s")};
    const auto second = run(in, first);
    EXPECT_EQ((std::vector<std::string>{identityText("b"), identityText("c"), identityText("a"), identityText("s")}),
              second->listedIdentities());
    EXPECT_EQ((std::vector<std::string>{"Beta", "Gamma", "Alpha", "Chosen"}), names(second->storagePlaylists()));
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Beta", "Chosen", "Gamma", "Unchosen"}), names(second->playlists()));
}

TEST(MVAllPlaylistsLoaderOperationTest, ClassifiesThePendingChoices) {
    auto in = inputs();
    const auto goneWatch = watch("gone", "Gone");
    addWatch(in, goneWatch);
    addLocal(in, local("insync", "InSync"));
    addWatch(in, watch("insync", "InSync"));
    const auto newLocal = local("new", "New");
    addLocal(in, newLocal);
    addLocal(in, modeltest::localPlaylist({{"u", modeltest::unreadLocalTrack("u")}}, "Unread", identityOf("unread")));
    addLocal(in, modeltest::localPlaylist({{"e", modeltest::localTrackWithReaderError("e", 2)}}, "Empty",
                                          identityOf("empty")));
    addLocal(in, local("changed", "Changed", "b"));
    addWatch(in, watch("changed", "Changed", "a"));
    in.deselected = {identityText("gone")};
    in.selected = {identityText("insync"), identityText("new"), identityText("unread"), identityText("empty")};
    const auto info = run(in);

    EXPECT_EQ(std::vector<std::shared_ptr<const Music::RemotePlaylist>>{goneWatch},
              info->syncLists().playlistsToDelete);
    EXPECT_EQ(std::vector<std::shared_ptr<const Music::LocalPlaylist>>{newLocal},
              info->syncLists().playlistsToUpload);
    EXPECT_EQ((std::vector<std::string>{"Empty", "InSync"}), names(info->playlistsToReset()));
    EXPECT_EQ(std::vector<std::string>{"Changed"}, names(info->playlistsToSelect()));
    EXPECT_EQ((std::vector<std::string>{"Changed", "InSync", "New", "Unread"}), names(info->storagePlaylists()));

    // The same local copy of a changed playlist is not offered again.
    const auto again = run(in, info);
    EXPECT_TRUE(again->playlistsToSelect().empty());
}

// A chosen playlist is synced, and its choice goes, once a reading shows
// its copy on the watch whole and named, whatever carried it out: its own
// upload, a later run's, or one that ended in an error after the watch held
// it whole. Not while its upload runs (what the watch holds is only what it
// has written so far, and the upload may still fall short), nor while the
// reading shows it short or unnamed (its all-tracks entry refused, say), or
// shows only what the library knew of a folder it could not read: its
// choice then waits, and it is handed over as before.
TEST(MVAllPlaylistsLoaderOperationTest, ATickGoesOnceAReadingShowsThePlaylistWhole) {
    enum Copy { Whole, Short, Unnamed, None, WholeInUnreadFolder };
    struct Case {
        const char* name;
        bool running;
        bool leftShort;
        Copy copy;
        bool reset;
    };
    const Case cases[] = {
        {"its upload running", true, false, Whole, false},
        {"sent whole", false, false, Whole, true},
        {"left short, then whole", false, true, Whole, true},
        {"left short with a track missing", false, true, Short, false},
        {"left short, unnamed", false, true, Unnamed, false},
        {"left short, nothing kept", false, true, None, false},
        {"whole as known before its folder went unread", false, false, WholeInUnreadFolder, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = inputs();
        const auto sentLocal = local("sent", "Sent");
        addLocal(in, sentLocal);
        in.selected = {identityText("sent")};
        if (c.running) {
            MVAllPlaylistsLoaderOperation::RunningOperation upload;
            upload.identifier = identityText("sent");
            upload.playlist = sentLocal;
            upload.remotePlaylist = watch("sent", "Sent");
            in.runningOperation = upload;
        }
        if (c.leftShort)
            in.uploadsLeftShort = {{identityText("sent"), sentLocal}};
        switch (c.copy) {
        case Whole:
            addWatch(in, watch("sent", "Sent"));
            break;
        case Short:
            addWatch(in, modeltest::remotePlaylist({{"a", modeltest::remoteTrack("a", false)}}, "Sent",
                                                   identityOf("sent")));
            break;
        case Unnamed:
            // The reading leaves out the copy whose files the watch does
            // not name.
            in.unnamedWatchPlaylists = {identityText("sent")};
            break;
        case None:
            break;
        case WholeInUnreadFolder: {
            const auto known = watch("sent", "Sent");
            addWatch(in, known);
            in.unreadFolders =
                std::make_shared<const Music::UnreadFolders>(std::set<std::string>{known->remotePath}, nullptr);
            break;
        }
        }
        const auto info = run(in);
        EXPECT_EQ(c.reset ? std::vector<std::string>{"Sent"} : std::vector<std::string>(),
                  names(info->playlistsToReset()));
        EXPECT_EQ(c.reset ? std::vector<std::shared_ptr<const Music::LocalPlaylist>>()
                          : std::vector<std::shared_ptr<const Music::LocalPlaylist>>{sentLocal},
                  info->syncLists().playlistsToUpload);
    }
}

// An untick is carried out once a reading of the watch shows the playlist
// gone, however it went: its choice is then reset. Not while there is no
// reading, while the watch holds its files unnamed or a folder it could not
// read may hold it, nor while an operation on it runs. The same holds for
// another computer's copy, which has no row once it is gone.
TEST(MVAllPlaylistsLoaderOperationTest, AnUntickGoesOnceAReadingShowsThePlaylistGone) {
    enum Doubt { None, NoReading, Unnamed, UnreadFolder, Running, OnTheWatch };
    struct Case {
        const char* name;
        Doubt doubt;
        bool reset;
    };
    const Case cases[] = {
        {"gone", None, true},
        {"no reading", NoReading, false},
        {"files unnamed", Unnamed, false},
        {"folder unread", UnreadFolder, false},
        {"its operation running", Running, false},
        {"still on the watch", OnTheWatch, false},
    };
    for (const char* machine : {kThisMachine, "other-machine"}) {
        const bool theirs = machine != std::string(kThisMachine);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (theirs ? ", another computer's" : ""));
            auto in = inputs();
            const std::string identity = identityText("u", machine);
            const auto unticked = local("u", "Unticked");
            if (!theirs)
                addLocal(in, unticked);
            addWatch(in, watch("other", "Other"));
            in.deselected = {identity};
            switch (c.doubt) {
            case None:
                break;
            case NoReading:
                in.watchPlaylists.reset();
                break;
            case Unnamed:
                in.unnamedWatchPlaylists = {identity};
                break;
            case UnreadFolder:
                in.unreadFolders = std::make_shared<const Music::UnreadFolders>(
                    std::set<std::string>{"/personal/f1/playlist.jspf"}, nullptr);
                break;
            case Running: {
                // An upload of one's own stopping; the removal of another's.
                MVAllPlaylistsLoaderOperation::RunningOperation operation;
                operation.identifier = identity;
                if (theirs)
                    operation.remotePlaylist = watch("u", "Unticked", "a", machine);
                else
                    operation.playlist = unticked;
                in.runningOperation = operation;
                break;
            }
            case OnTheWatch:
                addWatch(in, watch("u", "Unticked", "a", machine));
                break;
            }
            const auto info = run(in);
            const bool resetOwn = c.reset && !theirs;
            const bool resetTheirs = c.reset && theirs;
            EXPECT_EQ(resetOwn ? std::vector<std::string>{"Unticked"} : std::vector<std::string>(),
                      names(info->playlistsToReset()));
            EXPECT_EQ(resetTheirs ? std::vector<std::string>{identity} : std::vector<std::string>(),
                      info->identitiesToReset());
            // A removal under way is handed over as it goes.
            const bool held = c.doubt == OnTheWatch || (theirs && c.doubt == Running);
            EXPECT_EQ(held ? 1u : 0u, info->syncLists().playlistsToDelete.size());
        }
    }
}

// A playlist only on the computer that a folder the reading could not read
// may hold (the folder held it when the library last knew it) is marked so,
// with that folder and why it could not be read; one on the watch, or
// another, is not. The view names the folder all the same.
TEST(MVAllPlaylistsLoaderOperationTest, MarksThePlaylistsAnUnreadFolderMayHold) {
    using Reason = Music::UnreadFolders::Reason;
    auto in = inputs();
    addLocal(in, local("kept", "Kept"));
    addLocal(in, local("other", "Other"));
    addLocal(in, local("shown", "Kept"));
    addWatch(in, watch("shown", "Kept"));
    const std::string file = "/personal/f1/playlist.jspf";
    in.unreadFolders = std::make_shared<const Music::UnreadFolders>(
        std::set<std::string>{file}, nullptr, Music::UnreadFolders::Identities{{file, identityText("kept")}},
        Music::UnreadFolders::HoldBacks(), Music::UnreadFolders::Reasons{{file, Reason::Refused}});
    const auto info = run(in);
    const auto kept = info->itemForIdentity(identityText("kept"));
    EXPECT_EQ(MVPlaylistSyncStatusUnread, kept->syncStatus());
    ASSERT_TRUE(kept->unreadFolder());
    EXPECT_EQ("/personal/f1", kept->unreadFolder()->path.str());
    EXPECT_EQ(Reason::Refused, kept->unreadFolder()->reason);
    EXPECT_EQ(MVUnreadFolderNoteWaiting, kept->unreadFolderNote(kept->syncStatus()));
    EXPECT_EQ(MVPlaylistSyncStatusNotOnWatch, info->itemForIdentity(identityText("other"))->syncStatus());
    EXPECT_FALSE(info->itemForIdentity(identityText("other"))->unreadFolder());
    EXPECT_EQ(MVPlaylistSyncStatusSynced, info->itemForIdentity(identityText("shown"))->syncStatus());
    EXPECT_FALSE(info->itemForIdentity(identityText("shown"))->unreadFolder());
    const auto folders = info->unreadFolders();
    ASSERT_EQ(1u, folders.size());
    EXPECT_EQ("/personal/f1", folders[0].path.str());
    EXPECT_EQ(Reason::Refused, folders[0].reason);
}

TEST(MVAllPlaylistsLoaderOperationTest, UnchangedPlaylistsKeepTheirObjects) {
    auto in = inputs();
    in.scanCompleted = false;
    addLocal(in, local("l", "L"));
    addWatch(in, watch("w", "W"));
    const auto first = run(in);
    const auto second = run(in, first);
    EXPECT_EQ(first->playlistForIdentity(identityText("l")), second->playlistForIdentity(identityText("l")));
    EXPECT_EQ(first->playlistForIdentity(identityText("w")), second->playlistForIdentity(identityText("w")));

    // The watch playlist becomes resolved, and a new local copy replaces the
    // old one: both get new objects.
    in.scanCompleted = true;
    addLocal(in, local("l", "L"));
    const auto third = run(in, second);
    EXPECT_NE(second->playlistForIdentity(identityText("l")), third->playlistForIdentity(identityText("l")));
    EXPECT_NE(second->playlistForIdentity(identityText("w")), third->playlistForIdentity(identityText("w")));
    EXPECT_TRUE(third->playlistForIdentity(identityText("w"))->creatorFlag());
}

// The list of every playlist needs each playlist's counts and states, not an
// object per entry: those are made for a playlist whose tracks are read.
TEST(MVAllPlaylistsLoaderOperationTest, MakesTheEntriesOfAPlaylistOnlyWhenItsTracksAreRead) {
    auto in = inputs();
    const auto readable = modeltest::localTrack("a");
    addLocal(in, modeltest::localPlaylist({{"a", readable}, {"gone", modeltest::localTrackWithReaderError("gone", 1)}},
                                          "Mix", identityOf("mix")));
    addWatch(in, modeltest::remotePlaylist({{"x", modeltest::remoteTrack("x")}, {"a", modeltest::remoteTrack("a")}},
                                           "Mix", identityOf("mix")));
    const long holders = readable.use_count();
    const auto mix = run(in)->playlistForIdentity(identityText("mix"));
    ASSERT_TRUE(mix);
    EXPECT_EQ(Music::MergedPlaylist::Modified, mix->mergedPlaylist()->state);
    EXPECT_EQ(2u, mix->trackCount());
    EXPECT_TRUE(mix->hasInvalidLocalTracks());
    EXPECT_FALSE(mix->hasMissingRemoteTracks());
    EXPECT_EQ(holders, readable.use_count());

    // Two readers at once get one set of tracks.
    std::vector<MVUniversalPlaylistTrack*> read;
    std::thread other([&] { read = mix->tracks(); });
    const std::vector<MVUniversalPlaylistTrack*> tracks = mix->tracks();
    other.join();
    EXPECT_EQ(tracks, read);
    ASSERT_EQ(2u, tracks.size());
    EXPECT_EQ(readable, tracks[0]->mergedTrack()->local);
    EXPECT_EQ(Music::MergedTrack::InSync, tracks[0]->mergedTrack()->state);
    EXPECT_EQ(Music::MergedTrack::NotTransferable, tracks[1]->mergedTrack()->state);
    EXPECT_EQ(holders + 1, readable.use_count());
}

TEST(MVAllPlaylistsLoaderOperationTest, ACancelledOperationLeavesNoView) {
    auto in = inputs();
    addLocal(in, local("l", "L"));
    const auto operation = MVAllPlaylistsLoaderOperation::create(in, nullptr);
    operation->cancel();
    operation->execute();
    EXPECT_FALSE(operation->result());
}

}  // namespace
