#pragma once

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
#include "music/ui/playlists/MVPlaylistsTable.h"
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

namespace windowtest {

using State = Music::MovaroMusicDevice::State;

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

}  // namespace windowtest
