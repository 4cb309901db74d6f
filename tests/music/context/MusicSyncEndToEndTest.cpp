#include "SyncManagerRecorder.h"

#include "music/context/MVAllPlaylistsInfo.h"
#include "music/context/MVAllPlaylistsLoader.h"
#include "music/context/MVDeviceAutoConnectionController.h"
#include "music/context/MVMusicContext.h"
#include "music/context/MVMusicDataProvider.h"
#include "music/context/MVMusicRefreshManager.h"
#include "music/context/MVPlaylistItem.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "tests/support/MusicContextTest.h"
#include "tests/support/TestSupport.h"
#include "toolkit/MVBlockAction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

using contexttest::SyncManagerRecorder;
using State = Music::MovaroMusicDevice::State;
using Tree = std::map<std::string, std::string>;

namespace {

// A sync under the sanitizer on a loaded machine.
constexpr std::chrono::seconds kSyncTime(120);

// The whole music feature without its screens: a signed-in context, its
// device on the stand-in watch behind stunnel, a music folder with an M3U of
// generated tones, and the test in the music window's place, handing each
// all-playlists view to the selection and the sync manager.
class MusicSyncEndToEndTest : public musictest::MusicContextTest {
protected:
    MusicSyncEndToEndTest() {
        setup_.tones = true;
        setup_.watchKeyIsSecret = true;
        setup_.storageServices = {{MusicServiceId, "Music", 0, 0}};
    }

    void SetUp() override {
        MusicContextTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        context_->syncManager()->addListener(&recorder_);
        loader_ = MVAllPlaylistsLoader::create(context_.get());
    }

    void TearDown() override {
        if (context_) {
            if (controller_)
                controller_->stop();
            controller_.reset();
            context_->syncManager()->removeListener(&recorder_);
            loader_.reset();
        }
        MusicContextTest::TearDown();
    }

    std::shared_ptr<const MVAllPlaylistsInfo> load() {
        loader_->load();
        EXPECT_TRUE(testsupport::waitFor([this] { return !loader_->isLoading(); }));
        return loader_->result();
    }

    // What the music window does with a new view.
    void handOver(const std::shared_ptr<const MVAllPlaylistsInfo>& view) {
        const auto selection = context_->playlistsSelection();
        for (const auto& playlist : view->playlistsToSelect())
            selection->select(playlist->identity(), MVPlaylistSelectionSourceAuto);
        for (const auto& playlist : view->playlistsToReset())
            selection->reset(playlist->identity(), MVPlaylistSelectionSourceAuto);
        const MVAllPlaylistsInfo::SyncLists lists = view->syncLists();
        context_->syncManager()->update(lists.playlistsToDelete, lists.playlistsToUpload);
    }

    // Loads until the tones' row shows the status, and gives its item.
    std::shared_ptr<MVPlaylistItem> itemWithStatus(int status) {
        std::shared_ptr<MVPlaylistItem> item;
        const bool found = testsupport::waitFor([&] {
            item = load()->itemForIdentity(tones_);
            return item && item->syncStatus() == status;
        }, kSyncTime);
        EXPECT_TRUE(found) << "status " << (item ? item->syncStatus() : -1) << " instead of " << status;
        return found ? item : nullptr;
    }

    // Runs the row's check-button action for its status.
    void toggle(int status) {
        const auto item = itemWithStatus(status);
        ASSERT_TRUE(item);
        const auto action = std::dynamic_pointer_cast<MVBlockAction>(item->toggleAction(status));
        ASSERT_TRUE(action);
        action->perform(nullptr);
    }

    // Hands the view over until a sync ends, and gives its result's name.
    std::string syncToTheEnd() {
        const size_t before = recorder_.finishes();
        handOver(load());
        EXPECT_TRUE(recorder_.waitForFinish(before + 1, kSyncTime));
        return MVPlaylistsSyncManager::resultName(context_->syncManager()->lastResult());
    }

    // The files in playlist folders on the watch: "/personal/<folder>/<file>".
    std::vector<std::string> playlistFiles() {
        std::vector<std::string> files;
        for (const auto& entry : watch_.tree("/personal")) {
            if (std::count(entry.first.begin(), entry.first.end(), '/') == 3)
                files.push_back(entry.first);
        }
        return files;
    }

    bool waitForDevice(const State& pair) {
        return testsupport::waitFor([&] { return deviceIs(pair); }, kSyncTime);
    }

    std::shared_ptr<MVAllPlaylistsLoader> loader_;
    std::shared_ptr<MVDeviceAutoConnectionController> controller_;
    SyncManagerRecorder recorder_;
};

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
    EXPECT_FALSE(selection->isSelected(tones_));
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
