#include "tests/music/ui/window/WindowScreenTest.h"

#include "music/context/MVMusicRefreshManager.h"
#include "music/context/MVPlaylistsSelection.h"
#include "webdav/Path.h"

namespace windowtest {

// The window drives the real managers: choosing a playlist starts a sync
// whose progress shows in the status line and the storage bar; losing the
// watch mid-sync shows its error; with the watch back the sync completes and
// "Transfer Complete" shows.
TEST_F(WindowScreenSyncTest, ASyncFromTheWindowThroughALostWatchToTransferComplete) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(makeWindow(650, 413));
    ASSERT_TRUE(retryPerTryUntil({State::Connected, State::None}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->errorPanel().isHidden(); }, kWaitMs));
    const std::string watchName = screens_->currentTracker()->version;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = window_->playlistsView()->info();
            return shown && shown->itemForIdentity(tones_) &&
                   window_->statusLabel().text().toStdString() == watchName + " Storage";
        },
        kWaitMs));

    // The web API holds the sync's storage reservation back, so that the
    // loss of the watch meets the sync before a track reaches the watch.
    constexpr auto kReservationHold = std::chrono::seconds(10);
    const auto musicRoom = [&] {
        const auto music = webApi_->storageService(testpeers::StandInWebApi::MusicServiceId);
        return music ? music->allocatedBytes : uint64_t{0};
    };
    const uint64_t roomBefore = musicRoom();
    webApi_->setDelay(testpeers::StandInWebApi::PutStorage, kReservationHold);
    ASSERT_TRUE(context_->playlistsSelection()->select(tones_, MVPlaylistSelectionSourceUser));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::string text = window_->statusLabel().text().toStdString();
            return window_->isSyncTimerRunning() && text.find(" | Playlist 1/1 Tones") != std::string::npos &&
                   webApi_->count(testpeers::StandInWebApi::PutStorage) == 1;
        },
        kWaitMs));
    window_->storageBar().grab();
    const auto& entries = window_->storageBar().entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const auto& entry) { return entry.segment->title == "Tones"; }));
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const auto& entry) { return entry.segment->title == "Wallet"; }));
    screenshot("MusicWindow-syncing-96dpi");

    // Whether the watch counts as lost by the sync (2) or by the refresh
    // after it (1) is the device's matter; the window names it either way.
    const int tries = attempts_.tries;
    tunnel_->stop();
    webApi_->setDelay(testpeers::StandInWebApi::PutStorage, std::chrono::milliseconds(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return context_->errorsController()->currentError() != 0; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::string message = window_->errorPanel().messageLabel().text().toStdString();
            return !window_->errorPanel().isHidden() &&
                   (message == "Transfer interrupted because your " + watchName + " disconnected." ||
                    message == "Could not sync because your " + watchName + " has disconnected.");
        },
        kWaitMs));
    EXPECT_TRUE(window_->overlay().isVisible());
    EXPECT_TRUE(context_->playlistsSelection()->isSelected(tones_));
    screenshot("MusicWindow-interrupted-96dpi");
    // Until the automatic connection's interval has passed nothing tries the
    // watch again: no new sync, no new reservation of room; the stopped run
    // gave back the room it reserved for the tones the watch never got.
    MVMusicWindowReconciler& reconciler = window_->reconciler();
    const std::shared_ptr<MVPlaylistsSyncManager> sync = context_->syncManager();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return reconciler.autoConnection().isStarted() && !sync->isSyncing() && !reconciler.isLoading() &&
                   context_->deviceManager()->connectionState() == State::Disconnected;
        },
        kWaitMs));
    EXPECT_EQ(tries, attempts_.tries);
    EXPECT_EQ(2, webApi_->count(testpeers::StandInWebApi::PutStorage));
    EXPECT_EQ(roomBefore, musicRoom());

    ASSERT_TRUE(tunnel_->start());
    ASSERT_TRUE(retryPerTryUntil({State::Connected, State::None}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->notificationPanel().isVisible(); }, kWaitMs))
        << testing::PrintToString(logLinesWith("[MVPlaylistsSyncManager]"))
        << testing::PrintToString(logLinesWith("[MVMusicWindowController]"))
        << testing::PrintToString(logLinesWith("[MVPlaylistsSelection]"));
    EXPECT_TRUE(window_->errorPanel().isHidden());
    EXPECT_FALSE(window_->overlay().isVisible());
    const auto result = context_->syncManager()->lastResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(0, result->status);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window_->statusLabel().text().toStdString() == watchName + " Storage"; }, kWaitMs));
    const auto tree = watch_.tree("/personal");
    EXPECT_EQ(2, std::count_if(tree.begin(), tree.end(), [](const auto& file) {
                  return file.first.size() > 4 && file.first.compare(file.first.size() - 4, 4, ".sbc") == 0;
              })) << testing::PrintToString(tree);
    screenshot("MusicWindow-transfer-complete-after-sync-96dpi");
    EXPECT_TRUE(logLinesWith(WatchKey).empty());
}

// A watch the retries gave up on still shows away: the strip names it, with
// the help link and nothing looking for it, over a list left at hand; a
// refresh that cannot reach it starts the looking again, and the watch
// brought back is connected without another click.
TEST_F(WindowScreenSyncTest, AWatchTheRetriesGaveUpOnStillShowsAwayAndARefreshLooksAgain) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(makeWindow(650, 413));
    ASSERT_TRUE(retryPerTryUntil({State::Connected, State::None}));
    const std::string watchName = screens_->currentTracker()->version;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = window_->playlistsView()->info();
            return shown && shown->itemForIdentity(tones_) && window_->errorPanel().isHidden() &&
                   !window_->reconciler().isRefreshing();
        },
        kWaitMs));
    const std::string away = "Could not sync because your " + watchName + " has disconnected.";
    const auto showsAway = [&](bool lookedFor) {
        MVErrorPanel& strip = window_->errorPanel();
        return !strip.isHidden() && strip.messageLabel().text().toStdString() == away &&
               strip.helpLink().isVisible() && strip.activityIndicator().isVisible() == lookedFor &&
               window_->overlay().isVisible() == lookedFor;
    };

    tunnel_->stop();
    window_->playlistsView()->refreshButton().click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsAway(true); }, kWaitMs));

    MVMusicWindowAutoConnection& autoConnection = window_->reconciler().autoConnection();
    for (int waited = 0; waited < 180000; waited += RetryMs)
        clock_->advance(std::chrono::milliseconds(RetryMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !autoConnection.isStarted() && !window_->reconciler().isRefreshing() &&
                   context_->deviceManager()->connectionState() == State::Disconnected && showsAway(false);
        },
        kWaitMs));
    EXPECT_TRUE(window_->playlistsView()->refreshButton().isEnabled());
    screenshot("MusicWindow-given-up-96dpi");

    window_->playlistsView()->refreshButton().click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return autoConnection.isStarted() && showsAway(true); }, kWaitMs));

    ASSERT_TRUE(tunnel_->start());
    ASSERT_TRUE(retryPerTryUntil({State::Connected, State::None}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window_->errorPanel().isHidden() && !window_->overlay().isVisible(); }, kWaitMs));
}

// The watch, reachable throughout, refuses one of the tones, or fails it with
// a server error at every attempt of the sender, once it has the whole body;
// or it refuses both tones, or fails both so (a watch failing its writes,
// which stops the run at the second), or refuses the playlist's file, and
// then keeps nothing of the playlist, or refuses its master playlist, and
// then holds the playlist without showing it. The sync ends with an error of
// its own, not as a lost watch:
// the watch stays connected, no error strip and no overlay show, the
// playlist's choice stays and its row and tracks say what is missing, with
// or without a copy of the playlist on the watch. Over ten minutes nothing
// tries the watch again on its own: no reconnection, no new reservation of
// room.
struct TrackAnswer {
    int status;
    int times;
    // What the row says afterwards, and the tones that say what.
    const char* rowText;
    const char* toneText;
    int tones;
    // What the row says once the user has dropped the choice: a copy on the
    // watch still lacks its tones, a playlist the watch kept nothing of is
    // just not on it.
    const char* untickedText;
    // The watch answers the writes of the playlist's file instead of the
    // tones'.
    bool playlistFile = false;
    // The watch answers the writes of its master playlist instead: it holds
    // the playlist's files but does not name them, so the playlist is not on
    // it for the user.
    bool master = false;

    std::string name() const {
        return (master ? "master-" : playlistFile ? "playlist-file-" : "") + std::to_string(status) + "x" +
               std::to_string(times);
    }

    const char* refusedFiles() const {
        return master ? "/personal/playlists.jspf" : playlistFile ? "/personal/*/playlist.jspf" : "/personal/*/*.sbc";
    }
};

void PrintTo(const TrackAnswer& answer, std::ostream* out) {
    *out << answer.name();
}

const char* const kInterrupted = "Not synced. Transfer interrupted.";

class WindowRefusedTrackTest : public WindowScreenTest, public testing::WithParamInterface<TrackAnswer> {};

TEST_P(WindowRefusedTrackTest, ARefusedTrackLeavesTheWatchConnectedAndIsNotTriedAgainOnItsOwn) {
    ASSERT_NO_FATAL_FAILURE(syncTonesRefusedWith(GetParam().status, GetParam().times, GetParam().refusedFiles()));
    EXPECT_EQ("COMMON ERROR", MVPlaylistsSyncManager::resultName(context_->syncManager()->lastResult()));
    const std::shared_ptr<MVPlaylistsSyncManager> sync = context_->syncManager();
    const std::string watchName = screens_->currentTracker()->version;
    const int tries = attempts_.tries;
    const int reservations = webApi_->count(testpeers::StandInWebApi::PutStorage);

    // Ten minutes, a retry interval at a time, with the window's news handled
    // between the steps.
    for (int waited = 0; waited < 600000; waited += RetryMs) {
        clock_->advance(std::chrono::milliseconds(RetryMs));
        QCoreApplication::processEvents();
        ASSERT_TRUE(deviceIs({State::Connected, State::None})) << waited;
    }
    MVMusicWindowReconciler& reconciler = window_->reconciler();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reconciler.isLoading() && !sync->isSyncing(); }, kWaitMs));
    EXPECT_EQ(tries, attempts_.tries);
    EXPECT_EQ(reservations, webApi_->count(testpeers::StandInWebApi::PutStorage));
    EXPECT_EQ(0u, context_->errorsController()->currentError());
    EXPECT_TRUE(window_->errorPanel().isHidden());
    EXPECT_FALSE(window_->overlay().isVisible());
    EXPECT_EQ(watchName + " Storage", window_->statusLabel().text().toStdString());
    EXPECT_TRUE(context_->playlistsSelection()->isSelected(tones_));

    // The row: the choice waits, and the tones the watch lacks are counted.
    const auto info = window_->playlistsView()->info();
    ASSERT_TRUE(info);
    const auto item = info->itemForIdentity(tones_);
    ASSERT_TRUE(item);
    EXPECT_EQ(MVPlaylistSyncStatusQueued, item->syncStatus());
    EXPECT_EQ(GetParam().rowText, MVMusicStrings::songsNotTransferred(item->playlist()));
    const std::string status = GetParam().name();
    screenshot("MusicWindow-refused-" + status + "-96dpi");

    // The tracks: each one the watch lacks says so.
    window_->playlistSelected(window_->playlistsView(), tones_);
    ASSERT_TRUE(window_->tracksView()->isVisible());
    const MVTracksTableModel& model = window_->tracksView()->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 2; }, kWaitMs));
    std::vector<std::string> tooltips;
    for (int row = 0; row < model.rowCount(); ++row)
        tooltips.push_back(MVTracksRules::tooltipText(*model.playlist(), *model.track(row), true));
    EXPECT_EQ(GetParam().tones, std::count(tooltips.begin(), tooltips.end(), GetParam().toneText))
        << testing::PrintToString(tooltips);
    screenshot("MusicWindow-refused-" + status + "-tracks-96dpi");

    // Dropping the choice: the first view loaded after it says what is left.
    const std::shared_ptr<const MVAllPlaylistsInfo> ticked = reconciler.info();
    ASSERT_TRUE(context_->playlistsSelection()->reset(tones_, MVPlaylistSelectionSourceUser));
    std::shared_ptr<MVUniversalPlaylist> unticked;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::shared_ptr<const MVAllPlaylistsInfo> loaded = reconciler.info();
            if (!loaded || loaded == ticked)
                return false;
            const MVAllPlaylistsInfo::PlaylistMap playlists = loaded->playlistMap();
            const auto found = playlists.find(tones_);
            unticked = found == playlists.end() ? nullptr : found->second;
            return true;
        },
        kWaitMs));
    ASSERT_TRUE(unticked);
    EXPECT_EQ(GetParam().untickedText, MVMusicStrings::songsNotTransferred(unticked));
}

INSTANTIATE_TEST_SUITE_P(Answers, WindowRefusedTrackTest,
                         testing::Values(
                             TrackAnswer{403, 1, "1 Song Not Transferred", kInterrupted, 1, "1 Song Not Transferred"},
                             TrackAnswer{500, 3, "1 Song Not Transferred", kInterrupted, 1, "1 Song Not Transferred"},
                             TrackAnswer{403, 2, "2 Songs Not Transferred", kInterrupted, 2, ""},
                             TrackAnswer{500, 6, "2 Songs Not Transferred", kInterrupted, 2, ""},
                             TrackAnswer{403, 20, "2 Songs Not Transferred", kInterrupted, 2, "", true},
                             TrackAnswer{403, 20, "2 Songs Not Transferred", kInterrupted, 2, "", false, true}),
                         [](const testing::TestParamInfo<TrackAnswer>& info) {
                             return std::string(info.param.master ? "Master" : info.param.playlistFile ? "PlaylistFile" : "") +
                                    "Status" + std::to_string(info.param.status) + "Times" +
                                    std::to_string(info.param.times);
                         });

// The watch takes the playlist whole and names it in its master playlist,
// but refuses its all-tracks playlist for good: the run did not succeed for
// the playlist, so its row never reads Synced. Its choice stays, with the
// watch connected and no strip, and nothing tries it again on its own.
TEST_F(WindowScreenSyncTest, ARefusedAllTracksWriteLeavesTheRowChosenNotSynced) {
    ASSERT_NO_FATAL_FAILURE(syncTonesRefusedWith(403, 20, "/personal/playlist.jspf"));
    const std::shared_ptr<MVPlaylistsSyncManager> sync = context_->syncManager();
    EXPECT_EQ("COMMON ERROR", MVPlaylistsSyncManager::resultName(sync->lastResult()));
    const int tries = attempts_.tries;
    for (int waited = 0; waited < 60000; waited += RetryMs) {
        clock_->advance(std::chrono::milliseconds(RetryMs));
        QCoreApplication::processEvents();
    }
    MVMusicWindowReconciler& reconciler = window_->reconciler();
    std::shared_ptr<MVShownPlaylistItem> item;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto info = window_->playlistsView()->info();
            item = info ? info->itemForIdentity(tones_) : nullptr;
            return item && item->syncStatus() == MVPlaylistSyncStatusQueued && !item->playlist()->syncOperation() &&
                   !reconciler.isLoading() && !sync->isSyncing();
        },
        kWaitMs));
    const auto tree = watch_.tree("/personal");
    EXPECT_EQ(2, std::count_if(tree.begin(), tree.end(), [](const auto& file) {
                  return file.first.size() > 4 && file.first.compare(file.first.size() - 4, 4, ".sbc") == 0;
              })) << testing::PrintToString(tree);
    EXPECT_TRUE(context_->playlistsSelection()->isSelected(tones_));
    EXPECT_TRUE(deviceIs({State::Connected, State::None}));
    EXPECT_EQ(tries, attempts_.tries);
    EXPECT_TRUE(window_->errorPanel().isHidden());
    screenshot("MusicWindow-refused-all-tracks-96dpi");
}

// The tones are on the watch, and the program starts afresh while the watch
// refuses every reading of their folder: the watch may well hold them, so
// their row does not say they are not on it, nor offers to send them. It
// says it waits, naming the folder and the refusal, and so does the line
// under the storage bar. Its click unticks them: the row says at once that
// their removal waits, and nothing is deleted while the folder stays
// unread. Once it reads again, the tones go, and the untick with them, and
// neither the row nor the line names the folder any more.
TEST_F(WindowScreenSyncTest, APlaylistInAFolderNeverReadIsNotShownAsAbsentAndItsUntickWaits) {
    ASSERT_NO_FATAL_FAILURE(syncTonesRefusedWith(200, 0));
    ASSERT_EQ("SUCCESS", MVPlaylistsSyncManager::resultName(context_->syncManager()->lastResult()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !context_->playlistsSelection()->isSelected(tones_); }, kWaitMs));

    // A fresh start: a new music context and window on the same files.
    window_.reset();
    host_.reset();
    context_->deviceManager()->removeListener(&attempts_);
    screens_.reset();
    context_.reset();
    ASSERT_TRUE(Music::BackgroundThreads::instance().waitUntilIdle(std::chrono::seconds(60)));
    for (int i = 0; i < 100; ++i)
        watch_.failRequest("PROPFIND", "/personal/*", 403);
    MVMusicContext::Dependencies dependencies = MVMusicContext::Dependencies::standard();
    dependencies.clock = clock_;
    dependencies.trackerResolver = nullptr;
    context_ = std::make_unique<MVMusicContext>(0, dependencies);
    screens_ = std::make_unique<MVMusicContextScreens>(*context_);
    context_->deviceManager()->addListener(&attempts_);
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(makeWindow(650, 413));
    ASSERT_TRUE(retryPerTryUntil({State::Connected, State::None}));
    const auto tree = watch_.tree("/personal");
    std::string folder;
    for (const auto& file : tree) {
        const WebDav::Path path(file.first);
        if (path.fileName() == "playlist.jspf" && path.parent() != WebDav::Path("/personal"))
            folder = path.parent().str();
    }
    ASSERT_FALSE(folder.empty()) << testing::PrintToString(tree);
    const std::string storage = screens_->currentTracker()->version + " Storage";
    const std::string refused = "the watch refused to list " + folder;
    std::shared_ptr<MVShownPlaylistItem> item;
    // The row's check button is known once the table painted the row.
    MVPlaylistsTable& table = window_->playlistsView()->table();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = window_->playlistsView()->info();
            item = shown ? shown->itemForIdentity(tones_) : nullptr;
            return item && window_->errorPanel().isHidden() &&
                   window_->statusLabel().text().toStdString() == storage + " | Not read: " + refused &&
                   !window_->reconciler().isLoading() && !window_->reconciler().isRefreshing() &&
                   !table.recordedCheckButton(tones_).isEmpty();
        },
        kWaitMs))
        << window_->statusLabel().text().toStdString();
    EXPECT_GT(watch_.faultsWaiting(), 0u);
    EXPECT_EQ(MVPlaylistSyncStatusUnread, item->syncStatus());
    EXPECT_EQ("Waiting: " + refused, item->unreadFolderNote());
    EXPECT_FALSE(context_->syncManager()->isSyncing());
    screenshot("MusicWindow-unread-folder-at-start-96dpi");

    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.recordedCheckButton(tones_).center());
    EXPECT_TRUE(context_->playlistsSelection()->isDeselected(tones_));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = window_->playlistsView()->info();
            item = shown ? shown->itemForIdentity(tones_) : nullptr;
            return item && item->syncStatus() == MVPlaylistSyncStatusQueuedForRemoval &&
                   !window_->reconciler().isLoading();
        },
        kWaitMs));
    EXPECT_EQ("Tones", item->playlist()->name());
    EXPECT_EQ("2 Songs", MVMusicStrings::songCount(item->playlist()));
    EXPECT_EQ("", MVMusicStrings::playlistNote(item->note()));
    EXPECT_EQ("Removal waits: " + refused, item->unreadFolderNote());
    EXPECT_EQ(storage + " | Not read: " + refused, window_->statusLabel().text().toStdString());
    EXPECT_FALSE(context_->syncManager()->isSyncing());
    EXPECT_EQ(tree, watch_.tree("/personal"));
    screenshot("MusicWindow-unread-folder-untick-waits-96dpi");

    watch_.clearFaults();
    context_->refreshManager()->refresh(MVMusicRefreshManager::RefreshAll);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = window_->playlistsView()->info();
            item = shown ? shown->itemForIdentity(tones_) : nullptr;
            return item && item->syncStatus() == MVPlaylistSyncStatusNotOnWatch &&
                   context_->playlistsSelection()->state(tones_) == MVPlaylistSelectionStateNone &&
                   context_->syncManager()->lastResult() && !context_->syncManager()->isSyncing();
        },
        kWaitMs));
    EXPECT_EQ("SUCCESS", MVPlaylistsSyncManager::resultName(context_->syncManager()->lastResult()));
    EXPECT_EQ("", item->unreadFolderNote());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->statusLabel().text().toStdString() == storage; }, kWaitMs))
        << window_->statusLabel().text().toStdString();
    const auto left = watch_.tree("/personal");
    EXPECT_EQ(0, std::count_if(left.begin(), left.end(), [](const auto& file) {
                  return file.first.size() > 4 && file.first.compare(file.first.size() - 4, 4, ".sbc") == 0;
              })) << testing::PrintToString(left);
}

// The tones are on the watch and the user unticks them; the watch answers
// the delete of their playlist file with a refusal, having carried it out
// all the same, and then refuses every listing of its folder, so that no
// run can tell whether the file went. The row keeps the untick shown as a
// removal still to come, not as a playlist gone nor as one in sync, saying
// that the watch did not confirm the removal, and a click on it takes the
// untick back by ticking the tones again, which the next run sends whole.
TEST_F(WindowScreenSyncTest, ARemovalInDoubtTakenBackTicksThePlaylistAgain) {
    ASSERT_NO_FATAL_FAILURE(syncTonesRefusedWith(200, 0));
    ASSERT_EQ("SUCCESS", MVPlaylistsSyncManager::resultName(context_->syncManager()->lastResult()));
    const std::shared_ptr<MVPlaylistsSyncManager> sync = context_->syncManager();
    MVMusicWindowReconciler& reconciler = window_->reconciler();
    MVPlaylistsTable& table = window_->playlistsView()->table();
    const std::string storage = screens_->currentTracker()->version + " Storage";
    const auto row = [&] {
        const auto info = window_->playlistsView()->info();
        return info ? info->itemForIdentity(tones_) : nullptr;
    };
    // The line under the storage bar, once the run has settled; it names a
    // folder that cannot be read.
    std::string line = storage;
    const auto settled = [&](const std::shared_ptr<const Music::SyncServiceResult>& before) {
        const auto run = sync->lastResult();
        return run && run != before && !sync->isSyncing() && !reconciler.isLoading() && !reconciler.isRefreshing() &&
               window_->statusLabel().text().toStdString() == line;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto item = row();
            return item && item->syncStatus() == MVPlaylistSyncStatusSynced &&
                   !table.recordedCheckButton(tones_).isEmpty() && !reconciler.isLoading();
        },
        kWaitMs));
    // The playlist files of the playlist folders on the watch.
    const auto playlistFiles = [&] {
        std::vector<std::string> files;
        for (const auto& file : watch_.tree("/personal")) {
            const std::string& path = file.first;
            if (path.size() > 14 && path.compare(path.size() - 14, 14, "/playlist.jspf") == 0 &&
                path != "/personal/playlist.jspf")
                files.push_back(path);
        }
        return files;
    };
    const std::vector<std::string> synced = playlistFiles();
    ASSERT_EQ(1u, synced.size()) << testing::PrintToString(watch_.tree("/personal"));
    const std::string playlistFile = synced.front();
    const std::string folder = playlistFile.substr(0, playlistFile.size() - 14);

    // The run reads the watch or takes the library it read last, and lists
    // the folder for the removal; its refused delete is held until the
    // listing after it is set to be refused, and so is every listing of the
    // music root after that, however many listings came before.
    watch_.failRequestLate("DELETE", playlistFile, 403, std::chrono::minutes(10));
    const auto lastRun = sync->lastResult();
    const std::string unconfirmed = "unconfirmed removal of " + folder;
    line = storage + " | Not read: " + unconfirmed;
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.recordedCheckButton(tones_).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch_.faultsWaiting() == 0; }, kWaitMs));
    // The run's second attempt lists the folder again: each listing is refused.
    for (int i = 0; i < 20; ++i) {
        watch_.failRequest("PROPFIND", folder, 403);
        watch_.failRequest("PROPFIND", "/personal", 403);
    }
    watch_.endDelays();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(lastRun); }, kWaitMs))
        << window_->statusLabel().text().toStdString();
    EXPECT_EQ("COMMON ERROR", MVPlaylistsSyncManager::resultName(sync->lastResult()));
    const auto answers = watch_.answers();
    const auto refused = std::find_if(answers.begin(), answers.end(), [&](const auto& answer) {
        return answer.method == "DELETE" && answer.path == playlistFile && answer.status == 403;
    });
    ASSERT_TRUE(refused != answers.end() && refused + 1 != answers.end());
    EXPECT_EQ("PROPFIND " + folder + " 403",
              (refused + 1)->method + " " + (refused + 1)->path + " " + std::to_string((refused + 1)->status));
    EXPECT_GT(watch_.faultsWaiting(), 0u);
    EXPECT_TRUE(window_->errorPanel().isHidden());
    std::shared_ptr<MVShownPlaylistItem> item = row();
    ASSERT_TRUE(item);
    EXPECT_EQ(MVPlaylistSyncStatusQueuedForRemoval, item->syncStatus());
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ("Tones", item->playlist()->name());
    EXPECT_EQ("2 Songs", MVMusicStrings::songCount(item->playlist()));
    EXPECT_EQ("", MVMusicStrings::playlistNote(item->note()));
    EXPECT_EQ("Removal waits: " + unconfirmed, item->unreadFolderNote());
    screenshot("MusicWindow-removal-in-doubt-96dpi");
    // The tones went before their playlist file, whose refused delete the
    // watch carried out; no listing since has shown it.
    const auto kept = watch_.tree(folder);
    EXPECT_EQ(0, std::count_if(kept.begin(), kept.end(), [](const auto& file) {
                  return file.first.size() > 4 && file.first.compare(file.first.size() - 4, 4, ".sbc") == 0;
              })) << testing::PrintToString(kept);
    ASSERT_TRUE(watch_.exists(playlistFile));
    watch_.remove(playlistFile);

    // The click that keeps the tones ticks them; the row shows them queued
    // at once, before any run reports.
    watch_.clearFaults();
    line = storage;
    const auto inDoubt = sync->lastResult();
    // Under load a click right after the run settled has been seen to do
    // nothing at all (cause not yet known): a click is taken whole when
    // mouseClick returns, so one that changed nothing is given again, and
    // one that acted is never repeated.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.recordedCheckButton(tones_).center());
            item = row();
            return item && (item->syncStatus() != MVPlaylistSyncStatusQueuedForRemoval ||
                            !context_->playlistsSelection()->isDeselected(tones_));
        },
        kWaitMs));
    EXPECT_EQ(MVPlaylistSyncStatusQueued, item->syncStatus());
    EXPECT_TRUE(item->isSelected());
    EXPECT_TRUE(context_->playlistsSelection()->isSelected(tones_));
    screenshot("MusicWindow-removal-in-doubt-kept-96dpi");

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            item = row();
            return settled(inDoubt) && item && item->syncStatus() == MVPlaylistSyncStatusSynced;
        },
        kWaitMs));
    EXPECT_EQ("SUCCESS", MVPlaylistsSyncManager::resultName(sync->lastResult()));
    // Sent whole: one playlist file beside both tones, sent again, in
    // whatever folder.
    const auto tree = watch_.tree("/personal");
    EXPECT_EQ(1u, playlistFiles().size()) << testing::PrintToString(tree);
    EXPECT_EQ(2, std::count_if(tree.begin(), tree.end(), [](const auto& file) {
                  return file.first.size() > 4 && file.first.compare(file.first.size() - 4, 4, ".sbc") == 0;
              })) << testing::PrintToString(tree);
}

}  // namespace windowtest
