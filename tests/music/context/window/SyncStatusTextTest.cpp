/*
 * Checks the one-line status that MVSyncStatusText::text composes from an Inputs. While a sync
 * runs, the line gives an estimate with an upload counter, or names the playlist being deleted;
 * otherwise it names the watch's storage and any folder that could not be read. The fixture
 * supplies a view of two playlists and a typical running upload, which the tests then change field
 * by field. The texts depend on the thread's UI language, so the fixture sets it before and after
 * each test.
 */
#include "music/context/window/MVSyncStatusText.h"

#include "music/context/MVAllPlaylistsInfo.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "settings/RegionalSettings.h"
#include "tests/support/ModelBuilders.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace modeltest;

namespace {

class SyncStatusTextTest : public testing::Test {
protected:
    void SetUp() override { RegionalSettings::setThreadUILanguage(1033); }
    // One test switches the thread to another language; without this reset, tests of other suites
    // run later on the same thread would inherit it.
    void TearDown() override { RegionalSettings::setThreadUILanguage(1033); }

    // A view holding the playlists "Road" (local, uploadable) and "Old"
    // (only on the watch).
    static std::shared_ptr<const MVAllPlaylistsInfo> info() {
        // The map is keyed by identity, which lets the status line find the name of the playlist
        // an operation refers to.
        MVAllPlaylistsInfo::Content content;
        for (const auto& playlist : {MVUniversalPlaylist::create(false, Music::MergedPlaylist::create(road(), nullptr),
                                                                 nullptr),
                                     MVUniversalPlaylist::create(false, Music::MergedPlaylist::create(nullptr, old()),
                                                                 nullptr)})
            content.playlistMap[playlist->identity()] = playlist;
        return std::make_shared<MVAllPlaylistsInfo>(std::move(content));
    }
    static std::shared_ptr<const Music::LocalPlaylist> road() {
        // The static makes the view and the operations share one playlist object across all calls.
        static const auto playlist = localPlaylist({{"a", localTrack("a")}}, "Road", identity("road"));
        return playlist;
    }
    static std::shared_ptr<const Music::RemotePlaylist> old() {
        static const auto playlist = remotePlaylist({{"a", remoteTrack("a")}}, "Old", identity("old"));
        return playlist;
    }
    // One of three uploads is finished, so the running one is the second and the line shows "2/3".
    // The remaining time is in seconds.
    static MVSyncStatusText::Inputs uploading(double remaining) {
        MVSyncStatusText::Inputs inputs;
        inputs.syncing = true;
        inputs.currentOperation = Music::SyncServiceOperation::createUpload(road());
        inputs.totalUploads = 3;
        inputs.finishedUploads = 1;
        inputs.remainingTime = remaining;
        inputs.info = info();
        return inputs;
    }
};

// Below 60 seconds no number is given. Minutes are rounded to the nearest, so 89 gives 1m and 90
// gives 2m, and 3599 still reads 60m. From 3600 on, hours are rounded the same way: 5399 gives 1h,
// 5400 gives 2h. A negative time means unknown, which changes the estimate but keeps the counter.
TEST_F(SyncStatusTextTest, EstimatesTheRemainingTime) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "Estimated Transfer Time less than a minute | Playlist 2/3 Road"},
        {59, "Estimated Transfer Time less than a minute | Playlist 2/3 Road"},
        {60, "Estimated Transfer Time 1m | Playlist 2/3 Road"},
        {89, "Estimated Transfer Time 1m | Playlist 2/3 Road"},
        {90, "Estimated Transfer Time 2m | Playlist 2/3 Road"},
        {3599, "Estimated Transfer Time 60m | Playlist 2/3 Road"},
        {3600, "Estimated Transfer Time 1h | Playlist 2/3 Road"},
        {5399, "Estimated Transfer Time 1h | Playlist 2/3 Road"},
        {5400, "Estimated Transfer Time 2h | Playlist 2/3 Road"},
        {-1, "Determining Estimated Sync Time | Playlist 2/3 Road"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, MVSyncStatusText::text(uploading(c.seconds))) << c.seconds;
}

TEST_F(SyncStatusTextTest, ChoosesTheOperationAndItsCounter) {
    // The last finished upload is not counted as running.
    MVSyncStatusText::Inputs finished = uploading(30);
    // With nothing current, the last finished upload is preferred to the pending delete. The
    // counter shows the one finished upload, 1/3, instead of adding one for a running upload.
    finished.lastFinishedOperation = finished.currentOperation;
    finished.currentOperation = nullptr;
    finished.nextPendingOperation = Music::SyncServiceOperation::createDelete(old());
    EXPECT_EQ("Estimated Transfer Time less than a minute | Playlist 1/3 Road", MVSyncStatusText::text(finished));

    // A pending upload is.
    MVSyncStatusText::Inputs pending = uploading(30);
    pending.nextPendingOperation = pending.currentOperation;
    pending.currentOperation = nullptr;
    EXPECT_EQ("Estimated Transfer Time less than a minute | Playlist 2/3 Road", MVSyncStatusText::text(pending));

    // Without counters there is nothing to estimate.
    MVSyncStatusText::Inputs uncounted = uploading(30);
    // The remaining time is still 30 seconds, but a total of zero suppresses both the estimate and
    // the counter.
    uncounted.totalUploads = 0;
    EXPECT_EQ("Determining Estimated Sync Time", MVSyncStatusText::text(uncounted));

    // A playlist the view does not know keeps the counter, without a name.
    MVSyncStatusText::Inputs unknown = uploading(30);
    unknown.info = nullptr;
    EXPECT_EQ("Estimated Transfer Time less than a minute | Playlist 2/3", MVSyncStatusText::text(unknown));
}

// A delete shows neither estimate nor counter, only the name found through the view. If the view
// or the operation is missing, the line falls back to the text for an undetermined time.
TEST_F(SyncStatusTextTest, DeletesNameTheirPlaylist) {
    MVSyncStatusText::Inputs inputs;
    inputs.syncing = true;
    inputs.currentOperation = Music::SyncServiceOperation::createDelete(old());
    inputs.info = info();
    EXPECT_EQ("Removing Playlist Old", MVSyncStatusText::text(inputs));
    inputs.info = nullptr;
    EXPECT_EQ("Determining Estimated Sync Time", MVSyncStatusText::text(inputs));
    inputs.currentOperation = nullptr;
    EXPECT_EQ("Determining Estimated Sync Time", MVSyncStatusText::text(inputs));
}

TEST_F(SyncStatusTextTest, NamesTheStorageWhileNoSyncRuns) {
    MVSyncStatusText::Inputs inputs = uploading(30);
    // The upload and its counters stay in the inputs; the syncing flag alone switches to the
    // storage text.
    inputs.syncing = false;
    // Until a tracker version is set, the word "watch" takes its place.
    EXPECT_EQ("watch Storage", MVSyncStatusText::text(inputs));
    inputs.trackerVersion = "W1";
    EXPECT_EQ("W1 Storage", MVSyncStatusText::text(inputs));
    // The same inputs now give German text, so the language is looked up at each call.
    RegionalSettings::setThreadUILanguage(1031);
    EXPECT_EQ("Speicher von W1", MVSyncStatusText::text(inputs));
    // 100 seconds are 1.67 minutes, rounded to 2.
    EXPECT_EQ("Geschätzte Übertragungszeit 2 Min.", MVSyncStatusText::estimate(100));
}

// While no sync runs, the line names the first folder on the watch that
// could not be read and why, and counts the others; a sync's progress takes
// the line as before.
TEST_F(SyncStatusTextTest, NamesAFolderThatCouldNotBeReadWhileNoSyncRuns) {
    using Reason = Music::UnreadFolders::Reason;
    // Builds a view without playlists whose unread files are exactly the keys of the given
    // reasons, so the two collections cannot disagree.
    const auto withUnread = [](const Music::UnreadFolders::Reasons& reasons) {
        std::set<std::string> files;
        for (const auto& entry : reasons)
            files.insert(entry.first);
        MVAllPlaylistsInfo::Content content;
        content.unreadFolders = std::make_shared<const Music::UnreadFolders>(
            files, nullptr, Music::UnreadFolders::Identities(), Music::UnreadFolders::HoldBacks(), reasons);
        return std::make_shared<const MVAllPlaylistsInfo>(std::move(content));
    };
    // The folder is the file's path without its last part. The first folder in path order is
    // named, not the first one listed: f3 comes last in both longer cases and is still chosen,
    // together with its own reason. The rest are only counted, with singular and plural forms.
    const struct {
        Music::UnreadFolders::Reasons reasons;
        const char* text;
    } cases[] = {
        {{}, "W1 Storage"},
        {{{"/personal/f3/playlist.jspf", Reason::Refused}},
         "W1 Storage | Not read: the watch refused to list /personal/f3"},
        {{{"/personal/f3/playlist.jspf", Reason::UnreadableForm}},
         "W1 Storage | Not read: this version cannot read /personal/f3"},
        {{{"/personal/f3/playlist.jspf", Reason::Unreached}},
         "W1 Storage | Not read: could not reach /personal/f3"},
        {{{"/personal/f4/playlist.jspf", Reason::Unreached}, {"/personal/f3/playlist.jspf", Reason::Refused}},
         "W1 Storage | Not read: the watch refused to list /personal/f3 (and 1 more folder)"},
        {{{"/personal/f5/playlist.jspf", Reason::Refused},
          {"/personal/f4/playlist.jspf", Reason::Refused},
          {"/personal/f3/playlist.jspf", Reason::UnreadableForm}},
         "W1 Storage | Not read: this version cannot read /personal/f3 (and 2 more folders)"},
    };
    for (const auto& c : cases) {
        MVSyncStatusText::Inputs inputs;
        inputs.trackerVersion = "W1";
        inputs.info = withUnread(c.reasons);
        EXPECT_EQ(c.text, MVSyncStatusText::text(inputs));
    }
    MVSyncStatusText::Inputs syncing = uploading(30);
    // This view knows no playlists, so the counter stands without "Road", and the unread folder is
    // not mentioned while the sync runs.
    syncing.info = withUnread({{"/personal/f3/playlist.jspf", Reason::Refused}});
    EXPECT_EQ("Estimated Transfer Time less than a minute | Playlist 2/3", MVSyncStatusText::text(syncing));
}

}  // namespace
