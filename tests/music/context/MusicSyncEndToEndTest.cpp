#include "ContextSyncTest.h"

#include "music/context/MVMusicDataProvider.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "music/sync/tasks/SyncServiceOperation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using MusicSyncEndToEndTest = contexttest::ContextSyncTest;

TEST_F(MusicSyncEndToEndTest, SelectUploadDeselectLoseTheWatchAndRunOutOfRoom) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(context_->deviceManager()->device());
    // As the music window does when it opens: the music folder and the watch
    // are read.
    context_->refreshManager()->refresh(MVMusicRefreshManager::RefreshAll);
    ASSERT_TRUE(waitForDevice({State::Connected, State::None}));
    // The test hands each view over once, where the window hands over every
    // reload: a view loaded while the tones are still being read lists
    // nothing to upload, and no later one would follow.
    ASSERT_TRUE(testsupport::waitFor([&] { return !context_->refreshManager()->isRefreshing(); }, kSyncTime));
    const auto selection = context_->playlistsSelection();

    // Selected by its check button, uploaded, and the choice carried out.
    ASSERT_NO_FATAL_FAILURE(toggle(1));
    EXPECT_TRUE(selection->isSelected(tones_));
    EXPECT_EQ("SUCCESS", syncToTheEnd());
    EXPECT_FALSE(selection->isSelected(tones_));
    EXPECT_TRUE(watch_.exists("/personal/playlists.jspf"));
    // The playlist file and one file for each tone.
    const std::vector<std::string> uploaded = playlistFiles();
    EXPECT_EQ(3u, uploaded.size()) << testing::PrintToString(uploaded);
    EXPECT_EQ(2, std::count_if(uploaded.begin(), uploaded.end(), [](const std::string& path) {
                  return path.size() > 4 && path.compare(path.size() - 4, 4, ".sbc") == 0;
              }));

    // Deselected: its folder goes.
    ASSERT_NO_FATAL_FAILURE(toggle(6));
    EXPECT_TRUE(selection->isDeselected(tones_));
    EXPECT_EQ("SUCCESS", syncToTheEnd());
    // The window's load after the run reads the playlist gone, which clears
    // the untick.
    handOver(load());
    EXPECT_FALSE(selection->isDeselected(tones_));
    EXPECT_TRUE(playlistFiles().empty());

    // The watch goes away while a file is on its way: the choice stays. It
    // goes at the first audio file, which it does not take (the playlist's
    // folder is named anew for each upload).
    ASSERT_NO_FATAL_FAILURE(toggle(1));
    watch_.goAwayAt("PUT", "/personal/*/*.sbc", 0);
    handOver(load());
    ASSERT_TRUE(recorder_.waitForFinish(3, kSyncTime));
    EXPECT_EQ("COMMUNICATION ERROR", MVPlaylistsSyncManager::resultName(context_->syncManager()->lastResult()));
    EXPECT_TRUE(selection->isSelected(tones_));
    // The reload after the transfers lost the watch, as a refresh loses it.
    ASSERT_TRUE(waitForDevice({State::Disconnected, State::RefreshFailed}));
    EXPECT_EQ(2, context_->syncManager()->lastResult()->stage);

    // The automatic connection finds the watch again; the web API then
    // refuses the room for the upload, which resets every choice.
    watch_.comeBack();
    controller_ = MVDeviceAutoConnectionController::create(context_.get(), RetryMs);
    ASSERT_TRUE(controller_->start());
    ASSERT_TRUE(retryUntil({State::Connected, State::None}, kSyncTime));
    webApi_->setStorageFull(true);
    EXPECT_EQ("OUT OF SPACE ERROR", syncToTheEnd());
    // The context hears of the end beside the sync manager, in no set order.
    EXPECT_TRUE(testsupport::waitFor([&] { return !selection->isSelected(tones_); }, kSyncTime));
    EXPECT_TRUE(playlistFiles().empty()) << testing::PrintToString(playlistFiles());
}

// Runs that carry nothing out keep the user's choice and do not show the
// playlist as synced. The web API refusing the room for the upload with a
// server error ends as a lost link, and the automatic connection finds the
// watch again. The watch refusing an audio file while it stays reachable ends
// with an error of its own: the watch stays connected, and the same work
// handed over again starts no sync until the user chooses again.
TEST_F(MusicSyncEndToEndTest, RunsThatCarryNothingOutKeepTheChoice) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    context_->refreshManager()->refresh(MVMusicRefreshManager::RefreshAll);
    ASSERT_TRUE(waitForDevice({State::Connected, State::None}));
    ASSERT_TRUE(testsupport::waitFor([&] { return !context_->refreshManager()->isRefreshing(); }, kSyncTime));
    const auto selection = context_->playlistsSelection();
    ASSERT_NO_FATAL_FAILURE(toggle(1));
    controller_ = MVDeviceAutoConnectionController::create(context_.get(), RetryMs);

    webApi_->setReply(testpeers::StandInWebApi::PutStorage, {500, "{}"});
    EXPECT_EQ("COMMUNICATION ERROR", syncToTheEnd());
    webApi_->clearReply(testpeers::StandInWebApi::PutStorage);
    EXPECT_TRUE(selection->isSelected(tones_));
    EXPECT_TRUE(playlistFiles().empty());

    // The sync service tells its listeners in no set order, so the end may
    // reach the sync manager before the device takes the failure; the
    // automatic connection starts only for a device without its watch.
    ASSERT_TRUE(waitForDevice({State::Disconnected, State::SyncFailed}));
    ASSERT_TRUE(controller_->start());
    ASSERT_TRUE(retryUntil({State::Connected, State::None}, kSyncTime));
    watch_.failRequest("PUT", "/personal/*/*.sbc", 403);
    EXPECT_EQ("COMMON ERROR", syncToTheEnd());
    EXPECT_TRUE(deviceIs({State::Connected, State::None}));
    EXPECT_TRUE(selection->isSelected(tones_));
    ASSERT_TRUE(itemWithStatus(MVPlaylistSyncStatusQueued));

    const size_t finishes = recorder_.finishes();
    const auto view = load();
    handOver(view);
    EXPECT_FALSE(context_->syncManager()->isSyncing());
    const MVAllPlaylistsInfo::SyncLists lists = view->syncLists();
    EXPECT_TRUE(context_->syncManager()->holdsBack(lists.playlistsToDelete, lists.playlistsToUpload));
    EXPECT_EQ(finishes, recorder_.finishes());

    // The choice dropped and made anew: the playlist is tried again.
    ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusQueued));
    handOver(load());
    EXPECT_FALSE(context_->syncManager()->isSyncing());
    ASSERT_TRUE(selection->select(tones_, MVPlaylistSelectionSourceUser));
    EXPECT_EQ("SUCCESS", syncToTheEnd());
    EXPECT_FALSE(selection->isSelected(tones_));
    EXPECT_EQ(3u, playlistFiles().size());
}

}  // namespace
