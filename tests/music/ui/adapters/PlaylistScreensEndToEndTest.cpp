#include "music/context/MVAllPlaylistsInfo.h"
#include "music/context/MVMusicContext.h"
#include "music/context/MVMusicRefreshManager.h"
#include "music/context/MVPlaylistItem.h"
#include "music/context/MVPlaylistItemRules.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/context/window/MVMusicWindowReconciler.h"
#include "music/ui/adapters/MVContextShownPlaylists.h"
#include "music/ui/adapters/MVMusicContextPlaylistsManagers.h"
#include "music/ui/adapters/MVMusicContextScreens.h"
#include "music/ui/adapters/MVMusicContextTracksManagers.h"
#include "music/ui/base/MVPlaylistAnalytics.h"
#include "music/ui/base/MVShownPlaylists.h"
#include "music/ui/base/MVSyncCheckButton.h"
#include "music/ui/playlists/MVPlaylistsViewController.h"
#include "music/ui/tracks/MVMusicTracksController.h"
#include "settings/MVMusicSettings.h"
#include "tests/music/ui/ScreenFakes.h"
#include "tests/support/ContextScreensTest.h"
#include "tests/support/MusicKitTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using screentest::eventNames;

namespace {

// The music window's part without its widgets: the window's own reconciler hands
// each new view to the page.
class PageWindow : public MVMusicWindowReconciler::Window {
public:
    bool post(unsigned, uintptr_t, intptr_t) override { return true; }
    void handOver(const std::shared_ptr<const MVAllPlaylistsInfo>& info) override {
        if (page)
            page->setInfo(info ? std::make_shared<MVContextShownPlaylists>(info) : nullptr);
    }
    void reportLoads(const std::shared_ptr<const MVAllPlaylistsInfo>&) override {}
    void markLoaded() override {
        if (page && !page->loadedFlag.exchange(true))
            page->post(MVPlaylistsViewController::LoadChanged);
    }

    MVPlaylistsViewController* page = nullptr;
};

// The playlists page and the tracks screen on the program's music context,
// signed in at the stand-in web API, with a music folder of ffmpeg tones and
// the stand-in watch behind stunnel. The music window's reconciler drives them: it
// loads the merged view after each manager's news, hands it to the page, and
// tells the selection, the refresh and the sync manager what comes next.
class PlaylistScreensEndToEndTest : public musictest::ContextScreensTest {
protected:
    PlaylistScreensEndToEndTest() {
        setup_.tones = true;
        setup_.storageServices = {{MusicServiceId, "Music", 0, 0}};
    }

    void SetUp() override {
        ContextScreensTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The usage events go to the stand-in sync service the web API test runs.
        channel_ = std::make_unique<Analytics>();
        analytics_ = std::make_unique<MVPlaylistAnalytics>(*channel_);
        managers_ = std::make_unique<MVMusicContextPlaylistsManagers>(*context_, *screens_);
    }

    void TearDown() override {
        reconciler_.reset();
        tracks_.reset();
        tracksManagers_.reset();
        page_.reset();
        managers_.reset();
        ContextScreensTest::TearDown();
    }

    // Waits until the table shows the tones' row in the status (and, when
    // asked, ready to be ticked: the watch's storage figures are in); the
    // row's item. The table's view is what its clicks and its spinner go by.
    // An item tells its status anew at each call, ahead of the view it came
    // with: outside an upload, the wait also lasts until the sync has ended
    // and the table holds a view without a running operation. Within a sync
    // the row passes through statuses it does not keep: a cancelled upload
    // that sent part of the playlist is followed by the removal of that part,
    // and in between the row reads 1 for a moment.
    std::shared_ptr<MVShownPlaylistItem> untilTonesShow(int status, bool selectable = false) {
        std::shared_ptr<MVShownPlaylistItem> item;
        int shown = -1;
        const bool found = QTest::qWaitFor(
            [&] {
                const std::shared_ptr<MVShownPlaylists>& info = page_->table().info();
                item = info ? info->itemForIdentity(tones_) : nullptr;
                shown = item ? item->syncStatus() : -1;
                return shown == status && (!selectable || item->canSelect()) &&
                       (status == MVPlaylistSyncStatusUploading ||
                        (info->currentOperationIdentity().empty() && !managers_->isSyncing()));
            },
            60000);
        EXPECT_TRUE(found) << "status " << shown << " instead of " << status;
        return found ? item : nullptr;
    }

    int tonesRow() const {
        const auto rows = page_->table().info()->playlists();
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& row) {
            return row->identity() == tones_;
        });
        return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
    }

    kittest::ScopedDpi dpi_{96};
    std::unique_ptr<Analytics> channel_;
    std::unique_ptr<MVPlaylistAnalytics> analytics_;
    MVMusicSettings settings_;
    std::unique_ptr<MVMusicContextPlaylistsManagers> managers_;
    std::unique_ptr<MVPlaylistsViewController> page_;
    std::unique_ptr<MVMusicContextTracksManagers> tracksManagers_;
    std::unique_ptr<MVMusicTracksController> tracks_;
    PageWindow window_;
    std::unique_ptr<MVMusicWindowReconciler> reconciler_;
};

TEST_F(PlaylistScreensEndToEndTest, TheTonesAreTickedSentCancelledAndTickedAgain) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    page_ = std::make_unique<MVPlaylistsViewController>(*clock_, *managers_, context_->artworksProvider().get(),
                                                        settings_, *analytics_);
    page_->resize(580, 330);
    page_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    EXPECT_NE(-1, page_->table().hintTooltip().secondaryText(MVPlaylistsTable::HintTool).indexOf("W1"));

    // The reconciler's first view starts a refresh of the watch's playlists; the
    // page counts as loaded once that refresh is under way.
    window_.page = page_.get();
    reconciler_ = std::make_unique<MVMusicWindowReconciler>(context_.get(), settings_, window_);
    reconciler_->start();
    ASSERT_TRUE(untilTonesShow(1, true));
    EXPECT_TRUE(page_->loadedFlag);
    kittest::render(*page_, "EndToEndPlaylists");
    const int row = tonesRow();
    ASSERT_GE(row, 0);

    // The tracks screen of the playlist, as the window keeps it at hand.
    tracksManagers_ = std::make_unique<MVMusicContextTracksManagers>(*context_, *screens_);
    tracks_ = std::make_unique<MVMusicTracksController>(*clock_, *tracksManagers_, *analytics_);
    tracks_->resize(650, 330);
    tracks_->show();

    // Ticked by its check button: the hint goes for good and the upload,
    // held back at the watch, shows its spinner on the row.
    watch_.stallRequestBody("PUT", "/personal/playlists.jspf", std::chrono::seconds(5));
    const QRect row0 = page_->table().itemRect(row);
    const QRect button = MVSyncCheckButton::rect(row0.right() + 1, row0.top() + row0.height() / 2, 1.0);
    QTest::mouseClick(page_->table().viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
    EXPECT_TRUE(context_->playlistsSelection()->isSelected(tones_));
    const std::shared_ptr<MVShownPlaylistItem> uploading = untilTonesShow(2);
    ASSERT_TRUE(uploading);
    EXPECT_TRUE(managers_->isSyncing());
    EXPECT_TRUE(settings_.playlistsHintShown);
    ASSERT_TRUE(page_->table().syncIndicator());
    tracks_->setPlaylistItem(uploading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracks_->model().rowCount() == 2; }, 60000));
    kittest::render(*page_, "EndToEndUploading");
    kittest::render(*tracks_, "EndToEndTracksUploading");

    // The status line's check button cancels the upload, and the screen
    // reports the cancel for the signed-in user.
    MVPlaylistStatusInfo& line = tracks_->statusLine();
    QTest::mouseClick(&line, Qt::LeftButton, Qt::NoModifier,
                      MVSyncCheckButton::rect(line.width(), line.height() / 2, 1.0).center());
    ASSERT_TRUE(testsupport::waitFor([&] {
        const auto names = eventNames(service_);
        return std::count(names.begin(), names.end(), "Music: Playlist Details Page - Transfer Cancel Button - Tapped") ==
               1;
    })) << testing::PrintToString(eventNames(service_)) << " "
        << MVPlaylistsSyncManager::resultName(context_->syncManager()->lastResult());

    // The cancelled upload carried the choice away, and the sync goes on to
    // take what it had sent off the watch, with the spinner in the button's
    // place; once the sync has ended, ticked again, the tones go through.
    ASSERT_TRUE(untilTonesShow(1, true));
    EXPECT_FALSE(page_->table().syncIndicator());
    QTest::mouseClick(page_->table().viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
    EXPECT_TRUE(context_->playlistsSelection()->isSelected(tones_));
    const std::shared_ptr<MVShownPlaylistItem> synced = untilTonesShow(6);
    ASSERT_TRUE(synced);
    EXPECT_FALSE(page_->table().syncIndicator());
    kittest::render(*page_, "EndToEndSynced");
    tracks_->setPlaylistItem(synced);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracks_->statusLine().playlistItem()->syncStatus() == 6; }, 60000));
    kittest::render(*tracks_, "EndToEndTracksSynced");
    EXPECT_TRUE(watch_.exists("/personal/playlists.jspf"));
}

// Once the tones are on the watch, the watch refuses the listing of their
// folder: a new reading of the watch keeps them on their row, ticked, and the
// row never says they are not on the watch.
TEST_F(PlaylistScreensEndToEndTest, TonesWhoseFolderCannotBeReadStayOnTheirRow) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    page_ = std::make_unique<MVPlaylistsViewController>(*clock_, *managers_, context_->artworksProvider().get(),
                                                        settings_, *analytics_);
    page_->resize(580, 330);
    page_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    window_.page = page_.get();
    reconciler_ = std::make_unique<MVMusicWindowReconciler>(context_.get(), settings_, window_);
    reconciler_->start();
    ASSERT_TRUE(untilTonesShow(1, true));
    const QRect row = page_->table().itemRect(tonesRow());
    QTest::mouseClick(page_->table().viewport(), Qt::LeftButton, Qt::NoModifier,
                      MVSyncCheckButton::rect(row.right() + 1, row.top() + row.height() / 2, 1.0).center());
    ASSERT_TRUE(untilTonesShow(6));

    std::string folder;
    for (const auto& entry : watch_.tree("/personal")) {
        if (entry.second == "<folder>")
            folder = entry.first;
    }
    ASSERT_FALSE(folder.empty());
    for (int i = 0; i < 40; ++i)
        watch_.failRequest("PROPFIND", folder, 403);
    context_->refreshManager()->refresh(MVMusicRefreshManager::RefreshAll);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return watch_.faultsWaiting() < 40 && !context_->refreshManager()->isRefreshing(); }, 60000));
    EXPECT_TRUE(untilTonesShow(6));
    kittest::render(*page_, "EndToEndUnreadFolder");
    watch_.clearFaults();
}

}  // namespace
