/*
 * Takes single upload and delete operations through their life against a fake watch and checks
 * what they report and what they send. Each test builds an operation, prepares it with the loaded
 * cache and the session's sender, then executes it. The outcome is read from the execute result
 * together with the status, since either alone can hide a cancellation. Tests that need a playlist
 * already on the watch upload it first and reload, so that the cache matches the watch before the
 * next prepare.
 */
#include "tests/music/sync/tasks/LoadedWatchTest.h"
#include "tests/support/SyncFakes.h"

#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/tasks/SyncServiceOperation.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Music::PersonalMusicCache;
using Music::SyncServiceOperation;
using synctest::localPlaylist;
using synctest::localTrack;
using Keys = std::set<std::string>;

class SyncServiceOperationTest : public synctest::LoadedWatchTest {
protected:
    // False does not mean failure: it also comes back for a second prepare, for a cancelled
    // operation and when there is nothing to transfer.
    bool prepare(const std::shared_ptr<SyncServiceOperation>& operation) {
        return operation->prepare(cache, fixture.session->sender());
    }

    // Uploads the playlist and reads the watch again.
    void put(const std::shared_ptr<const Music::LocalPlaylist>& playlist) {
        // A failed ASSERT leaves only this helper, so the calling test would go on without the
        // reload.
        auto upload = SyncServiceOperation::createUpload(playlist);
        ASSERT_TRUE(prepare(upload));
        ASSERT_EQ(upload->execute(nullptr), std::nullopt);
        reload();
    }

    // The middle track is 1 MiB against 3000 bytes for its neighbours, which leaves room to cancel
    // in the middle of it.
    std::shared_ptr<const Music::LocalPlaylist> mix =
        localPlaylist("Mix", {localTrack("One", "k1"), localTrack("Two", "k2", synctest::Analysis::PassThrough, 1 << 20),
                              localTrack("Three", "k3")});
};

TEST_F(SyncServiceOperationTest, PreparedOnceForEachCopyOfTheWatch) {
    auto operation = SyncServiceOperation::createUpload(mix);
    EXPECT_EQ(operation->identifier(), mix->description.identity.text);
    EXPECT_EQ(operation->playlist(), mix);
    EXPECT_EQ(operation->status().state, SyncServiceOperation::New);

    EXPECT_TRUE(prepare(operation));
    const auto first = operation->status();
    EXPECT_EQ(first.state, SyncServiceOperation::Ready);
    // 3000 + 1048576 + 3000 = 1054576 bytes, all three tracks being new to the watch.
    EXPECT_EQ(first.totalBytes, 3000u + (1u << 20) + 3000u);
    EXPECT_EQ(first.pendingTrackKeys, (Keys{"0:/music/One.mp3", "0:/music/Two.mp3", "0:/music/Three.mp3"}));
    EXPECT_FALSE(prepare(operation));

    EXPECT_EQ(SyncServiceOperation::createUpload(nullptr), nullptr);
    EXPECT_EQ(SyncServiceOperation::createDelete(nullptr), nullptr);
}

TEST_F(SyncServiceOperationTest, NothingToDoFinishesAtOnce) {
    put(mix);
    // Marked after the first upload, so that its own writes do not count below.
    const size_t from = fixture.mark();

    auto inSync = SyncServiceOperation::createUpload(mix);
    // With the playlist in sync, prepare answers false but still moves the state to Ready; execute
    // is needed to reach Finished.
    EXPECT_FALSE(prepare(inSync));
    EXPECT_EQ(inSync->status().state, SyncServiceOperation::Ready);
    EXPECT_EQ(inSync->status().totalBytes, 0u);
    EXPECT_EQ(inSync->execute(nullptr), std::nullopt);
    EXPECT_EQ(inSync->status().state, SyncServiceOperation::Finished);

    auto gone = SyncServiceOperation::createDelete(
        synctest::playlist("nowhere", "Other", {synctest::track("nowhere", "k9", "Nine")}));
    EXPECT_FALSE(prepare(gone));
    EXPECT_EQ(gone->execute(nullptr), std::nullopt);
    EXPECT_EQ(fixture.writes(from), std::vector<std::string>());
}

TEST_F(SyncServiceOperationTest, DeleteRemovesTheWatchCopyAndCannotBeCancelled) {
    put(mix);
    // The user unticked it, as the sync tells the cache.
    cache->setChosenRemovals({mix->description.identity.text});
    auto removal = SyncServiceOperation::createDelete(cache->playlistWithIdentity(mix->description.identity.text));
    EXPECT_EQ(removal->playlist(), nullptr);
    // Cancelling a delete leaves it New, so the prepare and execute below still go through.
    removal->cancel();
    EXPECT_EQ(removal->status().state, SyncServiceOperation::New);
    EXPECT_TRUE(prepare(removal));
    EXPECT_EQ(removal->execute(nullptr), std::nullopt);
    reload();
    EXPECT_EQ(cache->playlistWithIdentity(mix->description.identity.text), nullptr);
}

TEST_F(SyncServiceOperationTest, CancelledWhileWaitingNeverRuns) {
    auto operation = SyncServiceOperation::createUpload(mix);
    ASSERT_TRUE(prepare(operation));
    operation->cancel();
    EXPECT_EQ(operation->status().state, SyncServiceOperation::Finished);
    EXPECT_EQ(operation->status().error, 8);
    const size_t from = fixture.mark();
    EXPECT_FALSE(prepare(operation));
    // The cancellation shows only in the status: execute answers no error for an operation that
    // had finished before it ran.
    EXPECT_EQ(operation->execute(nullptr), std::nullopt);
    EXPECT_EQ(fixture.received(from), std::vector<std::string>());
}

TEST_F(SyncServiceOperationTest, TracksLeaveThePendingSetAsTheyStartAndCancelStopsTheRest) {
    auto operation = SyncServiceOperation::createUpload(mix);
    ASSERT_TRUE(prepare(operation));
    std::vector<Keys> pending;
    std::vector<std::string> current;
    int reports = 0;
    const auto onProgress = [&](const MV::Progress& progress) {
        const auto status = operation->status();
        // Many reports arrive per track; only a change of the pending set is recorded, so entry i
        // of both vectors describes the same moment.
        if (pending.empty() || pending.back() != status.pendingTrackKeys) {
            pending.push_back(status.pendingTrackKeys);
            current.push_back(status.currentTrackKey.value_or(""));
        }
        ++reports;
        EXPECT_EQ(status.doneBytes, progress.completed);
        // Cancel the playlist in the middle of the second track.
        if (progress.completed > 3000 + (1u << 19))
            operation->cancel();
        // The callback itself never asks to stop, so the end comes from cancel() alone, called
        // while execute is still running. The threshold is 3000 + 524288 = 527288 bytes.
        return MV::CancellationResult::Continue;
    };
    EXPECT_EQ(operation->execute(onProgress), 8);
    EXPECT_EQ(pending, (std::vector<Keys>{{"0:/music/One.mp3", "0:/music/Two.mp3", "0:/music/Three.mp3"},
                                          {"0:/music/Two.mp3", "0:/music/Three.mp3"},
                                          {"0:/music/Three.mp3"}}));
    // The first entry is empty because progress is reported before any track starts. A track
    // leaves the pending set when it becomes current, not when it is done.
    EXPECT_EQ(current, (std::vector<std::string>{"", "0:/music/One.mp3", "0:/music/Two.mp3"}));
    const auto status = operation->status();
    EXPECT_EQ(status.state, SyncServiceOperation::Finished);
    EXPECT_EQ(status.error, 8);
    EXPECT_FALSE(status.cancelled);
    // The set is emptied although the third track never started, so an empty set does not prove
    // that everything was uploaded.
    EXPECT_TRUE(status.pendingTrackKeys.empty());
    EXPECT_FALSE(status.currentTrackKey);
    ASSERT_TRUE(status.remotePlaylist);
    // Only the first track was complete; the half-sent second one is not part of the watch copy.
    EXPECT_EQ(status.remotePlaylist->tracks.size(), 1u);
    // An executed operation does not run again.
    EXPECT_EQ(operation->execute(onProgress), std::nullopt);
}

// The items of a watch copy with their files.
std::string copyOf(const std::shared_ptr<const Music::RemotePlaylist>& playlist) {
    // A missing playlist gives "none" and one without items gives an empty text, so the two cannot
    // compare equal.
    std::string text = playlist ? "" : "none";
    if (playlist) {
        for (const auto& item : playlist->items)
            text += " " + item->id.text + "=" + (item->track ? item->track->path : "-");
    }
    return text;
}

TEST_F(SyncServiceOperationTest, TheStatusShowsTheWatchCopyAsTheCurrentTrackStarted) {
    // Against this copy, One has another key (k0, not k1), Two has the same key and Three is
    // missing, which leaves two tracks to transfer.
    put(localPlaylist("Mix", {localTrack("One", "k0"), localTrack("Two", "k2")}));
    auto operation = SyncServiceOperation::createUpload(mix);
    ASSERT_TRUE(prepare(operation));
    const std::string identity = mix->description.identity.text;
    // Per track: the cache's copy at its first report, and what the status
    // showed at each of its reports, the last one after the track's save.
    std::vector<std::string> atStart;
    std::vector<std::vector<std::string>> shown;
    std::string current;
    const auto onProgress = [&](const MV::Progress&) {
        const auto status = operation->status();
        if (!status.currentTrackKey)
            return MV::CancellationResult::Continue;
        // Each new key opens one entry in both vectors, so they stay equally long and shown.back()
        // exists by the time it is used.
        if (*status.currentTrackKey != current) {
            current = *status.currentTrackKey;
            atStart.push_back(copyOf(cache->playlistWithIdentity(identity)));
            shown.emplace_back();
        }
        shown.back().push_back(copyOf(status.remotePlaylist));
        return MV::CancellationResult::Continue;
    };
    EXPECT_EQ(operation->execute(onProgress), std::nullopt);
    // One retagged over a new file and Three new; Two is in sync.
    ASSERT_EQ(atStart.size(), 2u);
    for (size_t i = 0; i < atStart.size(); ++i) {
        ASSERT_FALSE(shown[i].empty());
        for (const std::string& copy : shown[i])
            EXPECT_EQ(copy, atStart[i]) << "track " << i;
    }
    // Without a change in the cache between the two tracks, the comparisons above would hold
    // trivially.
    EXPECT_NE(atStart.front(), atStart.back());
    EXPECT_EQ(copyOf(operation->status().remotePlaylist), copyOf(cache->playlistWithIdentity(identity)));
    // Once execute is over, the status has caught up with the cache and includes the last track's
    // save.
    EXPECT_NE(copyOf(operation->status().remotePlaylist), atStart.back());
}

}  // namespace
