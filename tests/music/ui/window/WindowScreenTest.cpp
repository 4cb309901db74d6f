/*
 * Drives a real music window through its fixture and checks geometry, colours, panels, playlist
 * deletion and the end of a refused sync. The fixture supplies the state the tests share: the
 * window, its host, the application context and a settable foreground window. A test builds the
 * window first, then acts by posted message, direct call or click. Posted messages and background
 * work are awaited with qWaitFor, while direct calls and clicks are checked at once. Expected
 * rectangles come from the layout's own compute, backed by a few worked out by hand.
 */
#include "tests/music/ui/window/WindowScreenTest.h"

namespace windowtest {

// Both cases describe one window at two scales: 413 times 1.5 is 619.5, given here as 620. Each
// pass first checks the window with error 1 showing, then clears it and checks the plain layout.
TEST_F(WindowScreenTest, PartsSitWhereTheLayoutPutsThemAt96And144Dpi) {
    struct Case {
        int dpi;
        QSize size;
    } cases[] = {{96, QSize(650, 413)}, {144, QSize(975, 620)}};
    for (const Case& c : cases) {
        kittest::ScopedDpi dpi(c.dpi);
        // The DPI override must be in force before the window is built. The macro is needed
        // because an ASSERT failing inside the helper leaves only the helper, and the test would
        // go on with a half-built window.
        ASSERT_NO_FATAL_FAILURE(makeWindow(c.size.width(), c.size.height()));
        // The label's size is fed to the layout below, so its text must have settled first;
        // otherwise the expected rectangles would be computed from another width.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window_->statusLabel().text() == "watch Storage"; }, kWaitMs));
        const double s = c.dpi / 96.0;
        MVMusicWindowLayout::Input input;
        input.width = c.size.width();
        input.height = c.size.height();
        input.scale = s;
        input.title = window_->title().size();
        input.status = window_->statusLabel().size();
        input.back = window_->backButton().sizeHint();
        const MVMusicWindowLayout plain = MVMusicWindowLayout::compute(input);
        // Only this flag differs between the two layouts, so any difference between plain and
        // withError is due to the error panel.
        input.errorPanelVisible = true;
        const MVMusicWindowLayout withError = MVMusicWindowLayout::compute(input);

        // Signed out there is no watch: the window shows error 1 at once.
        EXPECT_FALSE(window_->errorPanel().isHidden()) << c.dpi;
        EXPECT_EQ(withError.lists, window_->playlistsView()->geometry()) << c.dpi;
        // The panel's rectangle is taken from the layout computed without it: its place must not
        // depend on whether it is shown. Only the list's rectangle is compared with withError.
        EXPECT_EQ(plain.errorPanel, window_->errorPanel().geometry()) << c.dpi;
        EXPECT_EQ(withError.lists, window_->overlay().geometry()) << c.dpi;
        EXPECT_TRUE(window_->overlay().isVisible()) << c.dpi;
        // The overlay dims the empty white end of the list; it does not hide it.
        const QPoint listEnd = withError.lists.bottomLeft() + QPoint(4, -4);
        EXPECT_GT(lightnessAt(listEnd), 100) << c.dpi;
        EXPECT_LT(lightnessAt(listEnd), 200) << c.dpi;
        EXPECT_EQ("Could not sync because your watch has disconnected.",
                  window_->errorPanel().messageLabel().text().toStdString());
        screenshot("MusicWindow-disconnected-" + std::to_string(c.dpi) + "dpi");

        // Clearing the error must hide both the panel and the overlay and give the list its plain
        // rectangle back.
        window_->showError(0);
        EXPECT_TRUE(window_->errorPanel().isHidden()) << c.dpi;
        EXPECT_FALSE(window_->overlay().isVisible()) << c.dpi;
        EXPECT_EQ(plain.lists, window_->playlistsView()->geometry()) << c.dpi;
        // The shares are truncated, not rounded: at 413 high the list starts at 107 (107.38) and
        // is 305 high (305.62), ending at 412, one pixel short of the window. Rounding in the
        // layout would break this check.
        EXPECT_EQ(QRect(0, static_cast<int>(0.26 * c.size.height()), c.size.width(),
                        static_cast<int>(0.74 * c.size.height())),
                  window_->playlistsView()->geometry());
        EXPECT_EQ(plain.title, window_->title().geometry()) << c.dpi;
        EXPECT_GE(window_->title().x(), 90);
        EXPECT_EQ("Music", window_->title().text().toStdString());
        EXPECT_EQ(plain.back, window_->backButton().geometry()) << c.dpi;
        EXPECT_EQ(plain.headerButton, window_->settingsButton().geometry()) << c.dpi;
        EXPECT_EQ(plain.storageBar, window_->storageBar().geometry()) << c.dpi;
        EXPECT_EQ(plain.status, window_->statusLabel().geometry()) << c.dpi;
        EXPECT_EQ(plain.gradient, window_->gradient().geometry()) << c.dpi;
        EXPECT_EQ(plain.notification, window_->notificationPanel().geometry()) << c.dpi;
        EXPECT_EQ(QRect(0, static_cast<int>(0.9 * c.size.height()), c.size.width(),
                        static_cast<int>(0.1 * c.size.height())),
                  plain.notification);
        // Font sizes truncate too: at scale 1.5 they are 54, 19 (from 19.5) and 25 (from 25.5).
        EXPECT_EQ(static_cast<int>(36 * s), window_->title().font().pixelSize()) << c.dpi;
        EXPECT_EQ(static_cast<int>(13 * s), window_->statusLabel().font().pixelSize()) << c.dpi;
        EXPECT_EQ(static_cast<int>(17 * s), window_->backButton().font().pixelSize()) << c.dpi;
        // The header's grounds: the title on night blue, the status line on
        // the gradient's darker end, the gradient from one to the other.
        const QImage drawn = window_->grab().toImage();
        const auto at = [&](const QPoint& point) { return drawn.pixelColor(point).name().toStdString(); };
        EXPECT_EQ("#033346", at(window_->title().geometry().topLeft() + QPoint(1, 1))) << c.dpi;
        EXPECT_EQ("#011822", at(window_->statusLabel().geometry().topLeft() + QPoint(1, 1))) << c.dpi;
        EXPECT_EQ("#033346", at(QPoint(c.size.width() / 2, 0))) << c.dpi;
        EXPECT_EQ(0xFFFFFFu, window_->title().textColor) << c.dpi;
        EXPECT_EQ(MVUIColors::colorRefFromHex("#A3A6B2"), window_->statusLabel().textColor) << c.dpi;
        screenshot("MusicWindow-" + std::to_string(c.dpi) + "dpi");
        // The window goes before its host, and both go while this pass's DPI still holds, so the
        // next pass starts from nothing.
        window_.reset();
        host_.reset();
    }
}

// Two states are followed apart: whether the panel is wanted and whether it is visible. It shows
// only when wanted while the window is in the foreground; a click or a new sync ends it.
TEST_F(WindowScreenTest, TransferCompleteWaitsForTheForegroundAndGoesOnClickOrANewSync) {
    ASSERT_NO_FATAL_FAILURE(makeWindow(650, 413));
    // Without a watch the window would show error 1, which hides the panel.
    context_->errorsController()->setCurrentError(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->errorPanel().isHidden(); }));
    // With no foreground window the message may only mark the panel as wanted. Waiting for that
    // mark proves the message was handled, so the invisibility checked next is not merely a
    // message still in the queue.
    foreground_ = nullptr;
    ASSERT_TRUE(window_->messages().postMessage(MVMusicWindowReconciler::NotificationMessage, 0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isPanelWanted(); }));
    EXPECT_FALSE(window_->notificationPanel().isVisible());
    EXPECT_FALSE(logLinesWith("showNotificationPanel: foreground window is not equal to this").empty());

    // The program comes to the foreground.
    foreground_ = host_.get();
    ASSERT_TRUE(window_->messages().postMessage(MVMusicWindowController::ApplicationActivatedMessage, 1, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->notificationPanel().isVisible(); }));
    // A tenth of 413 truncated is 41, and nine tenths is 371. The point sampled below, at y 391,
    // therefore lies inside the panel.
    EXPECT_EQ(QRect(0, 371, 650, 41), window_->notificationPanel().geometry());
    window_->showError(0);
    screenshot("MusicWindow-transfer-complete-96dpi");
    // The panel dims the white under it as the overlay does; it does not hide it.
    EXPECT_GT(lightnessAt(QPoint(4, 391)), 100);
    EXPECT_LT(lightnessAt(QPoint(4, 391)), 200);
    // Leaving hides it but keeps it wanted.
    window_->OnActivateApp(false);
    EXPECT_FALSE(window_->notificationPanel().isVisible());
    EXPECT_TRUE(window_->isPanelWanted());
    window_->OnActivateApp(true);
    EXPECT_TRUE(window_->notificationPanel().isVisible());

    // Unlike losing the foreground, a click also drops the wish, so a later activation has nothing
    // to bring back.
    QTest::mouseClick(&window_->notificationPanel(), Qt::LeftButton);
    EXPECT_FALSE(window_->notificationPanel().isVisible());
    EXPECT_FALSE(window_->isPanelWanted());

    window_->showNotificationPanel();
    EXPECT_TRUE(window_->notificationPanel().isVisible());
    // The running timer shows that the message was handled; only then does the hidden panel prove
    // that a new sync removes it.
    ASSERT_TRUE(window_->messages().postMessage(MVMusicWindowReconciler::SyncStartedMessage, 0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isSyncTimerRunning(); }));
    EXPECT_FALSE(window_->notificationPanel().isVisible());
    // No sync runs: the next tick stops the timer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->isSyncTimerRunning(); }, kWaitMs));
}

TEST_F(WindowScreenTest, BackAndDeleteOnTheUsersOwnPlaylist) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(makeWindow(650, 413));
    RecordingNavigation navigation;
    window_->navigationDelegate = &navigation;
    // Held to check the stored playlists themselves, not just what the window displays.
    const std::shared_ptr<MVInternalPlaylistsManager> own =
        context_->localPlaylistsManager()->internalPlaylistsManager();
    const std::string id = createOwnPlaylist("Road Trip");
    ASSERT_FALSE(id.empty());
    window_->playlistSelected(window_->playlistsView(), id);
    ASSERT_TRUE(window_->tracksView()->isVisible());
    EXPECT_FALSE(window_->playlistsView()->isVisible());
    EXPECT_EQ("Playlist Details", window_->title().text().toStdString());
    EXPECT_FALSE(window_->settingsButton().isVisible());
    EXPECT_TRUE(window_->deleteButton().isVisible());
    // The two buttons share one place in the header, so just one of them may be visible at a time.
    EXPECT_EQ(window_->settingsButton().geometry(), window_->deleteButton().geometry());
    screenshot("MusicWindow-tracks-96dpi");

    QString asked;
    // Stands in for the confirmation prompt: it records the wording and answers no, which must
    // leave both the playlist and the tracks view as they were.
    window_->confirmDelete = [&](const QString& text, const QString& caption) {
        asked = caption + "|" + text;
        return false;
    };
    window_->deleteButton().click();
    EXPECT_EQ("Delete Playlist|Are you sure you want to delete this playlist?\nThis action cannot be undone.",
              asked.toStdString());
    EXPECT_TRUE(window_->tracksView()->isVisible());
    EXPECT_EQ(1u, own->playlists().count(id));

    window_->confirmDelete = [](const QString&, const QString&) { return true; };
    // After a yes the playlist is gone from the manager and the window returns to the list by
    // itself, without Back.
    window_->deleteButton().click();
    EXPECT_EQ(0u, own->playlists().count(id));
    EXPECT_TRUE(window_->playlistsView()->isVisible());
    EXPECT_FALSE(window_->tracksView()->isVisible());
    EXPECT_EQ("Music", window_->title().text().toStdString());

    // Back from the tracks returns to the playlists; from the playlists it
    // leaves the window.
    const std::string other = createOwnPlaylist("Commute");
    ASSERT_FALSE(other.empty());
    window_->playlistSelected(window_->playlistsView(), other);
    ASSERT_TRUE(window_->tracksView()->isVisible());
    window_->backButton().click();
    EXPECT_TRUE(window_->playlistsView()->isVisible());
    // The first Back is used up inside the window; only the second, pressed on the playlists,
    // reaches the delegate.
    EXPECT_EQ(0, navigation.requests);
    window_->backButton().click();
    EXPECT_EQ(1, navigation.requests);
}

// The watch answers 507 to a tone: the sync ends as a full watch, which the
// window names in its own words with the watch connected and the list not
// dimmed; the pending choices go, as when the web API grants no room.
TEST_F(WindowScreenTest, AWatchOutOfRoomShowsStorageFullWithTheWatchConnected) {
    ASSERT_NO_FATAL_FAILURE(syncTonesRefusedWith(507, 1));
    const std::shared_ptr<MVPlaylistsSyncManager> sync = context_->syncManager();
    // All three conditions are awaited together: the error text alone could be seen while the sync
    // is still running, and lastResult is read right after this.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !window_->errorPanel().isHidden() && !sync->isSyncing() &&
                   window_->errorPanel().messageLabel().text().toStdString() ==
                       "Device storage is full, can't transfer any more playlists right now.";
        },
        kWaitMs));
    EXPECT_EQ("OUT OF SPACE ERROR", MVPlaylistsSyncManager::resultName(sync->lastResult()));
    EXPECT_TRUE(deviceIs({State::Connected, State::None}));
    // An error panel does not imply the overlay: error 1 in the first test brings both, a full
    // watch only the panel.
    EXPECT_FALSE(window_->overlay().isVisible());
    // The context hears of the end beside the window, in no set order; the
    // row then shows what the watch holds: the one tone it took, short.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !context_->playlistsSelection()->isSelected(tones_); }, kWaitMs));
    // Declared outside the lambda so that a timeout can report the last status seen, or -1 if no
    // row was found. Each poll fetches the row anew, since the view's info may be replaced
    // meanwhile.
    std::shared_ptr<MVShownPlaylistItem> item;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = window_->playlistsView()->info();
            item = shown ? shown->itemForIdentity(tones_) : nullptr;
            return item && item->syncStatus() == MVPlaylistSyncStatusIncomplete;
        },
        kWaitMs))
        << (item ? item->syncStatus() : -1);
    screenshot("MusicWindow-watch-full-96dpi");
}

}  // namespace windowtest
