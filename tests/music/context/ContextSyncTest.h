#pragma once

#include "MusicWindowSteps.h"
#include "SyncManagerRecorder.h"

#include "music/context/MVAllPlaylistsInfo.h"
#include "music/context/MVAllPlaylistsLoader.h"
#include "music/context/MVDeviceAutoConnectionController.h"
#include "music/context/MVMusicContext.h"
#include "music/context/MVMusicRefreshManager.h"
#include "music/context/MVPlaylistItem.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "tests/support/MusicContextTest.h"
#include "tests/support/TestSupport.h"
#include "toolkit/MVBlockAction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace contexttest {

// The whole music feature without its screens: a signed-in context, its
// device on the stand-in watch behind stunnel, a music folder with an M3U of
// generated tones, and the test in the music window's place, handing each
// all-playlists view to the selection and the sync manager.
class ContextSyncTest : public musictest::MusicContextTest {
protected:
    using State = Music::MovaroMusicDevice::State;

    // A sync under the sanitizer on a loaded machine.
    static constexpr std::chrono::seconds kSyncTime{120};

    ContextSyncTest() {
        setup_.tones = true;
        setup_.watchKeyIsSecret = true;
        setup_.storageServices = {{MusicServiceId, "Music", 0, 0}};
    }

    void SetUp() override {
        MusicContextTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        attach();
    }

    void TearDown() override {
        detach();
        MusicContextTest::TearDown();
    }

    // The program ends and starts again on the same settings; the test
    // follows the new context.
    void restart(const std::function<void()>& whileStopped = nullptr) {
        detach();
        ASSERT_NO_FATAL_FAILURE(restartContext(whileStopped));
        attach();
    }

    // As the music window does when it opens: the music folder and the watch
    // are read. A view loaded while the tones are still being read lists
    // nothing to upload.
    void openWindow() { ASSERT_TRUE(contexttest::openWindow(*context_, kSyncTime)); }

    std::shared_ptr<const MVAllPlaylistsInfo> load() {
        const auto view = loadView(*loader_);
        EXPECT_TRUE(view) << "the load has not ended";
        return view ? view : loader_->result();
    }

    // What the music window does with a new view.
    void handOver(const std::shared_ptr<const MVAllPlaylistsInfo>& view) { contexttest::handOver(*context_, *view); }

    // Loads until the playlist's row (the tones' unless named) shows the
    // status, and gives its item.
    std::shared_ptr<MVPlaylistItem> itemWithStatus(int status) { return itemWithStatus(status, tones_); }
    std::shared_ptr<MVPlaylistItem> itemWithStatus(int status, const std::string& identity) {
        std::shared_ptr<MVPlaylistItem> item;
        const bool found = testsupport::waitFor([&] {
            item = load()->itemForIdentity(identity);
            return item && item->syncStatus() == status;
        }, kSyncTime);
        EXPECT_TRUE(found) << "status " << (item ? item->syncStatus() : -1) << " instead of " << status;
        return found ? item : nullptr;
    }

    // Runs the row's check-button action for its status, once the row shows it.
    void toggle(int status) { toggle(status, tones_); }
    void toggle(int status, const std::string& identity) {
        const auto item = itemWithStatus(status, identity);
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

    // Hands views over, as the window does after every load, until one asks
    // for no work; the result names of the syncs that ran.
    std::vector<std::string> syncUntilNothingIsLeft() {
        std::vector<std::string> results;
        for (int round = 0; round < 4; ++round) {
            const auto view = load();
            const MVAllPlaylistsInfo::SyncLists lists = view->syncLists();
            const size_t before = recorder_.finishes();
            handOver(view);
            if (lists.playlistsToDelete.empty() && lists.playlistsToUpload.empty())
                return results;
            EXPECT_TRUE(recorder_.waitForFinish(before + 1, kSyncTime));
            results.push_back(MVPlaylistsSyncManager::resultName(context_->syncManager()->lastResult()));
        }
        ADD_FAILURE() << "the views still ask for work: " << testing::PrintToString(results);
        return results;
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

    // The audio files the watch was sent from its request number on.
    size_t audioSentSince(size_t from) {
        const std::vector<testpeers::StandInWatch::RecordedRequest> requests = watch_.requests();
        size_t sent = 0;
        for (size_t i = from; i < requests.size(); ++i) {
            const std::string& target = requests[i].target;
            sent += requests[i].method == "PUT" && target.size() > 4 &&
                            target.compare(target.size() - 4, 4, ".sbc") == 0
                        ? 1
                        : 0;
        }
        return sent;
    }

    bool waitForDevice(const State& pair) {
        return testsupport::waitFor([&] { return deviceIs(pair); }, kSyncTime);
    }

    std::shared_ptr<MVAllPlaylistsLoader> loader_;
    std::shared_ptr<MVDeviceAutoConnectionController> controller_;
    SyncManagerRecorder recorder_;

private:
    void attach() {
        context_->syncManager()->addListener(&recorder_);
        loader_ = MVAllPlaylistsLoader::create(context_.get());
    }

    void detach() {
        if (!context_)
            return;
        if (controller_)
            controller_->stop();
        controller_.reset();
        context_->syncManager()->removeListener(&recorder_);
        loader_.reset();
    }
};

}  // namespace contexttest
