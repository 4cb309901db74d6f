#include "music/context/MVAllPlaylistsInfo.h"
#include "music/context/MVAllPlaylistsLoader.h"
#include "music/context/MVMusicContext.h"
#include "music/context/MVPlaylistItem.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/ui/adapters/MVContextShownPlaylistItem.h"
#include "music/ui/adapters/MVMusicContextPlaylistsManagers.h"
#include "music/ui/adapters/MVMusicContextScreens.h"
#include "music/ui/playlists/MVPlaylistAnalytics.h"
#include "music/ui/playlists/MVPlaylistsViewController.h"
#include "music/ui/playlists/MVShownPlaylists.h"
#include "music/ui/playlists/MVSyncCheckButton.h"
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

// The playlists page and the tracks screen on the program's music context,
// signed in at the stand-in web API, with a music folder of ffmpeg tones and
// the stand-in watch behind stunnel. The test plays the music window's part:
// it loads the merged view, hands it to the page and the sync manager.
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
        loader_ = MVAllPlaylistsLoader::create(context_.get());
    }

    void TearDown() override {
        tracks_.reset();
        page_.reset();
        managers_.reset();
        loader_.reset();
        ContextScreensTest::TearDown();
    }

    // What the music window does after each load: the view to the page, the
    // automatic choices to the selection and the lists to the sync manager.
    std::shared_ptr<const MVAllPlaylistsInfo> loadAndHandOver() {
        loader_->load();
        EXPECT_TRUE(testsupport::waitFor([this] { return !loader_->isLoading(); }));
        const std::shared_ptr<const MVAllPlaylistsInfo> info = loader_->result();
        if (!info)
            return nullptr;
        page_->setInfo(info);
        const auto selection = context_->playlistsSelection();
        for (const auto& playlist : info->playlistsToSelect())
            selection->select(playlist->identity(), MVPlaylistSelectionSourceAuto);
        for (const auto& playlist : info->playlistsToReset())
            selection->reset(playlist->identity(), MVPlaylistSelectionSourceAuto);
        const MVAllPlaylistsInfo::SyncLists lists = info->syncLists();
        context_->syncManager()->update(lists.playlistsToDelete, lists.playlistsToUpload);
        QCoreApplication::sendPostedEvents();
        return info;
    }

    // Loads until the tones' row shows the status (and, when asked, can be
    // ticked: the watch's storage figures are in); the view that shows it.
    std::shared_ptr<const MVAllPlaylistsInfo> untilTonesShow(int status, bool selectable = false) {
        std::shared_ptr<const MVAllPlaylistsInfo> info;
        int shown = -1;
        const bool found = QTest::qWaitFor(
            [&] {
                info = loadAndHandOver();
                const auto item = info ? info->itemForIdentity(tones_) : nullptr;
                shown = item ? item->syncStatus() : -1;
                return shown == status && (!selectable || item->canSelect());
            },
            60000);
        EXPECT_TRUE(found) << "status " << shown << " instead of " << status;
        return found ? info : nullptr;
    }

    int tonesRow() const {
        const auto rows = page_->info()->playlists();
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
    std::shared_ptr<MVAllPlaylistsLoader> loader_;
    std::unique_ptr<MVPlaylistsViewController> page_;
    std::unique_ptr<MVMusicTracksController> tracks_;
};

TEST_F(PlaylistScreensEndToEndTest, TheTonesAreTickedSentCancelledAndTickedAgain) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    page_ = std::make_unique<MVPlaylistsViewController>(*clock_, *managers_, context_->artworksProvider().get(),
                                                        settings_, *analytics_);
    page_->loadedFlag = true;
    page_->resize(580, 330);
    page_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    EXPECT_NE(-1, page_->table().hintTooltip().secondaryText(MVPlaylistsTable::HintTool).indexOf("W1"));

    // The refresh button reads the music folder and the watch.
    page_->refreshButton().click();
    ASSERT_TRUE(untilTonesShow(1, true));
    const std::shared_ptr<MVShownPlaylists> shown = page_->info();
    page_->setInfo(loader_->result());
    EXPECT_EQ(shown, page_->info()) << "the same view again changes nothing";
    kittest::render(*page_, "EndToEndPlaylists");
    const int row = tonesRow();
    ASSERT_GE(row, 0);

    // The tracks screen of the playlist, as the window keeps it at hand.
    tracks_ = std::make_unique<MVMusicTracksController>(*context_, *analytics_);
    tracks_->resize(650, 330);
    tracks_->show();

    // Ticked by its check button: the hint goes for good and the upload,
    // held back at the watch, shows its spinner on the row.
    watch_.stallRequestBody("PUT", "/personal/playlists.jspf", std::chrono::seconds(5));
    const QRect row0 = page_->table().itemRect(row);
    const QRect button = MVSyncCheckButton::rect(row0.right() + 1, row0.top() + row0.height() / 2, 1.0);
    QTest::mouseClick(page_->table().viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
    EXPECT_TRUE(context_->playlistsSelection()->isSelected(tones_));
    const auto uploading = untilTonesShow(2);
    ASSERT_TRUE(uploading);
    EXPECT_TRUE(managers_->isSyncing());
    EXPECT_TRUE(settings_.playlistsHintShown);
    ASSERT_TRUE(page_->table().syncIndicator());
    tracks_->setPlaylistItem(
        MVContextShownPlaylistItem::create(uploading->itemForIdentity(tones_), context_.get()));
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

    // The cancelled upload carried the choice away; ticked again, the tones
    // go through.
    ASSERT_TRUE(untilTonesShow(1, true));
    EXPECT_FALSE(page_->table().syncIndicator());
    QTest::mouseClick(page_->table().viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
    EXPECT_TRUE(context_->playlistsSelection()->isSelected(tones_));
    const auto synced = untilTonesShow(6);
    ASSERT_TRUE(synced);
    EXPECT_FALSE(page_->table().syncIndicator());
    kittest::render(*page_, "EndToEndSynced");
    tracks_->setPlaylistItem(MVContextShownPlaylistItem::create(synced->itemForIdentity(tones_), context_.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracks_->statusLine().playlistItem()->syncStatus() == 6; }, 60000));
    kittest::render(*tracks_, "EndToEndTracksSynced");
    EXPECT_TRUE(watch_.exists("/personal/playlists.jspf"));
}

}  // namespace
