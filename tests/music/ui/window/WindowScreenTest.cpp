#include "music/ui/window/MVMusicWindowController.h"

#include "music/context/MVAllPlaylistsInfo.h"
#include "music/context/MVMusicContext.h"
#include "music/context/MVPlaylistItemRules.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/context/texts/MVMusicStrings.h"
#include "music/context/texts/MVUIColors.h"
#include "music/device/BackgroundThreads.h"
#include "music/library/MVInternalPlaylistsManager.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/sync/service/SyncServiceResult.h"
#include "music/ui/adapters/MVMusicContextScreens.h"
#include "music/ui/adapters/MVMusicContextWindowManagers.h"
#include "music/ui/base/MVShownPlaylistItem.h"
#include "music/ui/base/MVShownPlaylists.h"
#include "music/ui/tracks/MVMusicTracksController.h"
#include "music/ui/tracks/MVTracksRules.h"
#include "music/ui/tracks/MVTracksTableModel.h"
#include "music/ui/window/MVMusicWindowLayout.h"
#include "settings/RegionalSettings.h"
#include "tests/peers/StandInWebApi.h"
#include "tests/support/ContextScreensTest.h"
#include "tests/support/MusicKitTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <atomic>
#include <memory>
#include <ostream>

using State = Music::MovaroMusicDevice::State;

namespace {

constexpr int kWaitMs = 120000;

// Counts the device's tries to connect.
struct ConnectionTries : MVMusicDeviceManagerListener {
    void connectionStatusChanged(MVMusicDeviceManager*, MVMusicDeviceConnectionState, MVMusicDeviceError,
                                 MVMusicDeviceConnectionState newState, MVMusicDeviceError) override {
        if (newState == State::Connecting)
            ++tries;
    }
    std::atomic<int> tries{0};
};

struct RecordingNavigation : MVViewControllerWithNavigationDelegate {
    void navigationBackRequested(MVViewControllerWithNavigation*) override { ++requests; }
    int requests = 0;
};

// The music window on the program's music context, against the stand-in web
// API and the stand-in watch behind stunnel, with a music folder holding an
// M3U of generated tones, on a clock the test moves.
class WindowScreenTest : public musictest::ContextScreensTest {
protected:
    WindowScreenTest() {
        setup_.tones = true;
        setup_.watchKeyIsSecret = true;
        setup_.storageServices = {{"pay", "Wallet", 40000000, 1}, {MusicServiceId, "Music", 0, 0}};
    }

    void SetUp() override {
        RegionalSettings::setThreadUILanguage(1033);
        ContextScreensTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        context_->deviceManager()->addListener(&attempts_);
    }

    void TearDown() override {
        window_.reset();
        host_.reset();
        if (context_)
            context_->deviceManager()->removeListener(&attempts_);
        ContextScreensTest::TearDown();
    }

    // The window in a host of the given size, in the foreground.
    void makeWindow(int width, int height) {
        host_ = std::make_unique<QWidget>();
        host_->resize(width, height);
        host_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
        window_ = std::make_unique<MVMusicWindowController>(
            std::make_unique<MVMusicContextWindowManagers>(*context_, *screens_), screens_.get(), host_.get());
        window_->foregroundWindow = [this] { return foreground_; };
        foreground_ = host_.get();
        window_->setGeometry(host_->rect());
        window_->show();
    }

    // Moves the clock one retry interval on whenever the device waits for its
    // next try, until the pair is reached. One interval per try, and none
    // while a try runs: the window's give-up timer runs on the same clock.
    bool retryPerTryUntil(const State& pair) {
        int tries = -1;
        return QTest::qWaitFor(
            [&] {
                if (deviceIs(pair))
                    return true;
                if (context_->deviceManager()->connectionState() == State::Disconnected &&
                    tries != attempts_.tries) {
                    tries = attempts_.tries;
                    clock_->advance(std::chrono::milliseconds(RetryMs));
                }
                return false;
            },
            kWaitMs);
    }

    // With the watch connected and the tones shown, chooses the tones while
    // the watch answers that many writes of the files with the status, and
    // waits for the sync's end.
    void syncTonesRefusedWith(int status, int times, const std::string& files = "/personal/*/*.sbc") {
        ASSERT_NO_FATAL_FAILURE(signIn());
        ASSERT_NO_FATAL_FAILURE(makeWindow(650, 413));
        ASSERT_TRUE(retryPerTryUntil({State::Connected, State::None}));
        const std::string storage = screens_->currentTracker()->version + " Storage";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto shown = window_->playlistsView()->info();
                return shown && shown->itemForIdentity(tones_) && window_->errorPanel().isHidden() &&
                       window_->statusLabel().text().toStdString() == storage;
            },
            kWaitMs));
        for (int i = 0; i < times; ++i)
            watch_.failRequest("PUT", files, status);
        ASSERT_TRUE(context_->playlistsSelection()->select(tones_, MVPlaylistSelectionSourceUser));
        const std::shared_ptr<MVPlaylistsSyncManager> sync = context_->syncManager();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sync->lastResult() && !sync->isSyncing(); }, kWaitMs));
    }

    // One of the user's own playlists, once the playlists page shows it; empty
    // when it does not. Made once the window's first refresh has been
    // reported and the library has read its own playlists again, so that
    // the reading does not replace the new one.
    std::string createOwnPlaylist(const std::string& name) {
        const std::shared_ptr<MVInternalPlaylistsManager> own =
            context_->localPlaylistsManager()->internalPlaylistsManager();
        if (!QTest::qWaitFor(
                [&] {
                    return !logLinesWith("Playlist Loads - Viewed").empty() &&
                           own->state() == MVInternalPlaylistsManager::Idle;
                },
                kWaitMs))
            return std::string();
        const std::string id = own->createPlaylist(name)->description.identity.text;
        const bool shown = QTest::qWaitFor(
            [&] {
                // The user's own playlists are announced on the context's clock.
                clock_->advance(std::chrono::milliseconds(20));
                const auto info = window_->playlistsView()->info();
                return info && info->itemForIdentity(id);
            },
            kWaitMs);
        return shown ? id : std::string();
    }

    // What a screen without a compositing manager shows: the window, and
    // over it every other window of the program drawn solid, whatever its
    // opacity, as the X server then draws them.
    QImage seen() const {
        QImage image = window_->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QPainter painter(&image);
        for (QWidget* other : QApplication::topLevelWidgets()) {
            if (other != host_.get() && other->isVisible())
                painter.drawImage(window_->mapFromGlobal(other->geometry().topLeft()),
                                  other->grab().toImage().convertToFormat(QImage::Format_RGB32));
        }
        return image;
    }

    void screenshot(const std::string& name) {
        const QString folder = QStringLiteral(MOVARO_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        EXPECT_TRUE(seen().save(folder + "/" + QString::fromStdString(name) + ".png"));
    }

    // How light the screen is at the point, 0 to 255.
    int lightnessAt(const QPoint& point) const { return seen().pixelColor(point).lightness(); }

    ConnectionTries attempts_;
    std::unique_ptr<QWidget> host_;
    std::unique_ptr<MVMusicWindowController> window_;
    QWidget* foreground_ = nullptr;
};

// CTest runs each suite as one test, in a process of its own: the syncs and
// the watch's states run beside the window's layout and panels where the
// machine has room.
class WindowScreenSyncTest : public WindowScreenTest {};

TEST_F(WindowScreenTest, PartsSitWhereTheLayoutPutsThemAt96And144Dpi) {
    struct Case {
        int dpi;
        QSize size;
    } cases[] = {{96, QSize(650, 413)}, {144, QSize(975, 620)}};
    for (const Case& c : cases) {
        kittest::ScopedDpi dpi(c.dpi);
        ASSERT_NO_FATAL_FAILURE(makeWindow(c.size.width(), c.size.height()));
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
        input.errorPanelVisible = true;
        const MVMusicWindowLayout withError = MVMusicWindowLayout::compute(input);

        // Signed out there is no watch: the window shows error 1 at once.
        EXPECT_FALSE(window_->errorPanel().isHidden()) << c.dpi;
        EXPECT_EQ(withError.lists, window_->playlistsView()->geometry()) << c.dpi;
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

        window_->showError(0);
        EXPECT_TRUE(window_->errorPanel().isHidden()) << c.dpi;
        EXPECT_FALSE(window_->overlay().isVisible()) << c.dpi;
        EXPECT_EQ(plain.lists, window_->playlistsView()->geometry()) << c.dpi;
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
        window_.reset();
        host_.reset();
    }
}

TEST_F(WindowScreenTest, TransferCompleteWaitsForTheForegroundAndGoesOnClickOrANewSync) {
    ASSERT_NO_FATAL_FAILURE(makeWindow(650, 413));
    // Without a watch the window would show error 1, which hides the panel.
    context_->errorsController()->setCurrentError(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->errorPanel().isHidden(); }));
    foreground_ = nullptr;
    ASSERT_TRUE(window_->messages().postMessage(MVMusicWindowReconciler::NotificationMessage, 0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isPanelWanted(); }));
    EXPECT_FALSE(window_->notificationPanel().isVisible());
    EXPECT_FALSE(logLinesWith("showNotificationPanel: foreground window is not equal to this").empty());

    // The program comes to the foreground.
    foreground_ = host_.get();
    ASSERT_TRUE(window_->messages().postMessage(MVMusicWindowController::ApplicationActivatedMessage, 1, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->notificationPanel().isVisible(); }));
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

    QTest::mouseClick(&window_->notificationPanel(), Qt::LeftButton);
    EXPECT_FALSE(window_->notificationPanel().isVisible());
    EXPECT_FALSE(window_->isPanelWanted());

    window_->showNotificationPanel();
    EXPECT_TRUE(window_->notificationPanel().isVisible());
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
    EXPECT_EQ(window_->settingsButton().geometry(), window_->deleteButton().geometry());
    screenshot("MusicWindow-tracks-96dpi");

    QString asked;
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
    EXPECT_EQ(0, navigation.requests);
    window_->backButton().click();
    EXPECT_EQ(1, navigation.requests);
}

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
        for (const testpeers::StandInWebApi::StorageService& service : webApi_->storageServices()) {
            if (service.id == testpeers::StandInWebApi::MusicServiceId)
                return service.allocatedBytes;
        }
        return uint64_t{0};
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
// their row does not say they are not on it, nor offers to send them.
TEST_F(WindowScreenSyncTest, APlaylistInAFolderNeverReadIsNotShownAsAbsent) {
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
    const std::string storage = screens_->currentTracker()->version + " Storage";
    std::shared_ptr<MVShownPlaylistItem> item;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = window_->playlistsView()->info();
            item = shown ? shown->itemForIdentity(tones_) : nullptr;
            return item && window_->errorPanel().isHidden() && window_->statusLabel().text().toStdString() == storage &&
                   !window_->reconciler().isLoading() && !window_->reconciler().isRefreshing();
        },
        kWaitMs));
    EXPECT_GT(watch_.faultsWaiting(), 0u);
    EXPECT_EQ(MVPlaylistSyncStatusUnread, item->syncStatus());
    EXPECT_FALSE(item->toggleAction(item->syncStatus()));
    EXPECT_FALSE(context_->syncManager()->isSyncing());
    screenshot("MusicWindow-unread-folder-at-start-96dpi");
}

// The watch answers 507 to a tone: the sync ends as a full watch, which the
// window names in its own words with the watch connected and the list not
// dimmed; the pending choices go, as when the web API grants no room.
TEST_F(WindowScreenTest, AWatchOutOfRoomShowsStorageFullWithTheWatchConnected) {
    ASSERT_NO_FATAL_FAILURE(syncTonesRefusedWith(507, 1));
    const std::shared_ptr<MVPlaylistsSyncManager> sync = context_->syncManager();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !window_->errorPanel().isHidden() && !sync->isSyncing() &&
                   window_->errorPanel().messageLabel().text().toStdString() ==
                       "Device storage is full, can't transfer any more playlists right now.";
        },
        kWaitMs));
    EXPECT_EQ("OUT OF SPACE ERROR", MVPlaylistsSyncManager::resultName(sync->lastResult()));
    EXPECT_TRUE(deviceIs({State::Connected, State::None}));
    EXPECT_FALSE(window_->overlay().isVisible());
    // The context hears of the end beside the window, in no set order; the
    // row then shows what the watch holds: the one tone it took, short.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !context_->playlistsSelection()->isSelected(tones_); }, kWaitMs));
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

}  // namespace
