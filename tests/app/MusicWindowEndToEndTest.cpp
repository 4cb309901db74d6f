// The whole sync from the screen: the program's main window (in the real
// engine, offscreen) opens the music screens through its music hookup on a
// music context that signs in at the stand-in web API; the screens find the
// stand-in watch behind stunnel at the address the user types, and the music
// window syncs a playlist of generated tones to it. Each state the user sees
// is compared with a reviewed reference image in "reference/" beside this
// file; the screenshots of the run land in the build folder.
#include "app/CEFWebViewDialog.h"
#include "app/MainWindowMusicHookup.h"
#include "music/context/MVMusicContext.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/ui/adapters/MVMusicContextWindowManagers.h"
#include "music/ui/base/MVShownPlaylistItem.h"
#include "music/ui/base/MVShownPlaylists.h"
#include "music/ui/flow/MVMusicFlowController.h"
#include "music/ui/onboarding/MVMusicInitialConnectionViewController.h"
#include "music/ui/settings/MVMusicPopoverSettings.h"
#include "music/ui/settings/MVMusicSettingsController.h"
#include "music/ui/window/MVMusicWindowController.h"
#include "settings/MVMusicSettings.h"
#include "settings/Settings.h"
#include "settings/TavrinoConfig.h"
#include "tests/app/MainWindowEngineSupport.h"
#include "tests/app/ReferenceImage.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/MusicContextTest.h"
#include "tests/support/MusicKitTestSupport.h"
#include "tests/support/TestSupport.h"
#include "webview/Browser.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace {

using enginetest::processUntil;

constexpr std::chrono::milliseconds Generous(120000);
// Until the test has taken the watch away: the window shows the sync under
// way meanwhile, and the upload starts only then, however long the checks in
// between take on a busy machine.
constexpr std::chrono::milliseconds ReservationHeld = Generous;

// The watch behind stunnel at an address the user types, the tones in the
// music folder, the other service's room on the watch beside the music's.
class MusicWindowEndToEndTest : public musictest::MusicContextTest {
protected:
    MusicWindowEndToEndTest() {
        setup_.watch = musictest::ContextSetup::Watch::Started;
        setup_.tones = true;
        setup_.watchKeyIsSecret = true;
        setup_.storageServices = {{"pay", "Wallet", 40000000, 1}, {MusicServiceId, "Music", 0, 0}};
    }

    void SetUp() override {
        enginetest::engineApp();
        MusicContextTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        addSecret(Password);

        // A user who has seen the first-run steps and the playlists hint
        // before.
        MVMusicSettings& music = MVMusicSettings::instance();
        ASSERT_TRUE(music.writeDword(MVMusicSettings::IsOnboardingFlowShownValue, 1));
        ASSERT_TRUE(music.writeDword(MVMusicSettings::IsPlaylistsHintShownValue, 1));
        music.onboardingFlowShown = true;
        music.playlistsHintShown = true;

        Settings& settings = Settings::instance();
        TavrinoConfig config(settings.getConfigFilePath());
        // The client web application's stand-in page, read from a file; no
        // status server is asked.
        const std::string page = testsupport::rootPath("client/app.html");
        testsupport::writeFile(page, mainwindowtest::ClientPage);
        mainPage_ = QUrl::fromLocalFile(QString::fromStdString(page)).toString().toStdString();
        ASSERT_TRUE(config.setString(Settings::MainPageURLKey, page));
        ASSERT_TRUE(config.setString(Settings::CheckStatusDisabledKey, "true"));
        // The updater is set up with a feed that is never fetched here.
        const std::string feed = "https://127.0.0.1:" + std::to_string(testsupport::freePort()) + "/f";
        ASSERT_TRUE(settings.writeRegistryString(Settings::UpdateURLValue, feed));

        // The main window with its music hookup, whose music screens end in
        // the music window as the program's music feature makes it.
        mainWindow_ = std::make_unique<CEFWebViewDialog>();
        const auto makeMusicWindow = [this](MVMusicScreenContext* screens)
            -> std::unique_ptr<MVViewControllerWithNavigation> {
            auto window = std::make_unique<MVMusicWindowController>(
                std::make_unique<MVMusicContextWindowManagers>(*context_, *screens), screens);
            window->foregroundWindow = [this] { return foreground_.data(); };
            musicWindow_ = window.get();
            return window;
        };
        hookup_ = std::make_unique<MainWindowMusicHookup>(*mainWindow_, *context_, makeMusicWindow);
        mainWindow_->music = hookup_.get();
        enginetest::engineApp().setV8Handler(mainWindow_.get());
        mainWindow_->showWithMode(MainWindowPageFlow::Start);
        ASSERT_TRUE(waitForPage(mainPage_ + "?p_lcl=en_US"));
        mainWindow_->resize(650, 413);
        foreground_ = mainWindow_.get();
    }

    void TearDown() override {
        if (mainWindow_) {
            enginetest::engineApp().setV8Handler(nullptr);
            if (mainWindow_->isVisible()) {
                mainWindow_->close();
                processUntil([&] { return !mainWindow_->isVisible(); });
            }
            mainWindow_->music = nullptr;
            hookup_.reset();
            mainWindow_.reset();
            QCoreApplication::processEvents();
        }
        MVMusicSettings& music = MVMusicSettings::instance();
        music.onboardingFlowShown = false;
        music.playlistsHintShown = false;
        MusicContextTest::TearDown();
    }

    bool waitForPage(const std::string& url) {
        const QUrl expected(QString::fromStdString(url));
        return processUntil([&] {
            std::shared_ptr<Browser> browser = mainWindow_->GetBrowser();
            return browser && QUrl(QString::fromStdString(browser->GetURL())) == expected &&
                   enginetest::evaluate(enginetest::pageOf(*browser), "document.readyState").toString() == "complete";
        });
    }

    // Signs in with the program's own sign-in command and, on the screen
    // that looks for the watch, types the tunnel's address in the advanced
    // settings: the web API's address of the watch is not where it listens.
    void openMusicWindow() {
        enginetest::evaluate(enginetest::pageOf(*mainWindow_->GetBrowser()),
                             "location.href = 'movaro:musicNative?username=ann%40example.com&password=Tr0ub4dor%263'; "
                             "true");
        ASSERT_TRUE(processUntil([&] { return hookup_->musicFlowController() != nullptr; }, Generous));
        MVMusicFlowController* flow = hookup_->musicFlowController();
        auto* search = dynamic_cast<MVMusicInitialConnectionViewController*>(flow->currentPage()->viewController());
        ASSERT_NE(nullptr, search);
        search->showPopover = [](MVMusicPopoverSettings&, QWidget*, const QPoint&) {
            return int(MVMusicPopoverSettings::AdvancedSettings);
        };
        search->runModal = [&](QDialog& dialog) {
            auto& settings = static_cast<MVMusicSettingsController&>(dialog);
            settings.forceManualAddress().click();
            settings.manualAddressEdit().setText(QString::fromStdString(tunnel_->baseUrl()));
            settings.save();
            return int(QDialog::Accepted);
        };
        search->onSettingsClicked();
        ASSERT_TRUE(processUntil([&] { return musicWindow_ != nullptr; }, Generous));
        EXPECT_EQ(mainWindow_.get(), musicWindow_->parentWidget());
        EXPECT_EQ(mainWindow_->rect(), musicWindow_->geometry());
    }

    // The tones' row as the table paints it: the page hands each snapshot to
    // the table by a message, and one the table has not taken yet is not on
    // the screen (a picture taken then shows the row before).
    std::shared_ptr<MVShownPlaylistItem> shownTones() const {
        const std::shared_ptr<MVShownPlaylists> shown = musicWindow_->playlistsView()->info();
        if (!shown || musicWindow_->playlistsView()->table().info() != shown)
            return nullptr;
        return shown->itemForIdentity(tones_);
    }

    // Waits until the tones show on the playlists page with a check button
    // the user can tick, then ticks it. The page hands its snapshot to the
    // table by a message, and the table records where it drew the button
    // when it paints that snapshot: the click needs both.
    void checkTones() {
        MVPlaylistsTable& table = musicWindow_->playlistsView()->table();
        ASSERT_TRUE(processUntil(
            [&] {
                const std::shared_ptr<MVShownPlaylists> shown = musicWindow_->playlistsView()->info();
                const auto item = shown ? shown->itemForIdentity(tones_) : nullptr;
                return item && item->canSelect() && table.info() == shown && table.isVisible() &&
                       table.count() == 1 && !table.recordedCheckButton(tones_).isEmpty() &&
                       statusText() == "W1 Storage" && musicWindow_->errorPanel().isHidden();
            },
            Generous));
        QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier,
                          table.recordedCheckButton(tones_).center());
        ASSERT_TRUE(context_->playlistsSelection()->isSelected(tones_));
    }

    std::string statusText() const { return musicWindow_->statusLabel().text().toStdString(); }
    std::string errorText() const { return musicWindow_->errorPanel().messageLabel().text().toStdString(); }
    // The screen shows the lost watch as soon as the device reports it; the
    // sync's result comes when its run has ended.
    std::string syncResult() const {
        return MVPlaylistsSyncManager::resultName(context_->syncManager()->lastResult());
    }

    // What the user sees: the music window, its half-transparent panels included.
    QImage seen() const { return musicWindow_->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    // The layout is that of a 96 DPI screen; the control timers (the
    // spinners') run on the context's clock, which stands still.
    kittest::ScopedDpi dpi_{96};
    std::unique_ptr<CEFWebViewDialog> mainWindow_;
    std::unique_ptr<MainWindowMusicHookup> hookup_;
    QPointer<MVMusicWindowController> musicWindow_;
    QPointer<QWidget> foreground_;
    std::string mainPage_;
    const screencheck::ReferenceImage references_{QStringLiteral(MOVARO_REFERENCE_DIR),
                                                  QStringLiteral(MOVARO_SCREENSHOT_DIR)};
};

// A sync that completes while another program is in front: "Transfer
// Complete" waits until the program comes to the front, and the watch then
// holds the playlist.
TEST_F(MusicWindowEndToEndTest, TransferCompleteShowsOnceTheProgramComesToTheFront) {
    ASSERT_NO_FATAL_FAILURE(openMusicWindow());
    foreground_ = nullptr;
    ASSERT_NO_FATAL_FAILURE(checkTones());
    ASSERT_TRUE(processUntil(
        [&] {
            const auto result = context_->syncManager()->lastResult();
            return result && musicWindow_->isPanelWanted();
        },
        Generous));
    ASSERT_EQ("SUCCESS", MVPlaylistsSyncManager::resultName(context_->syncManager()->lastResult()));
    EXPECT_FALSE(musicWindow_->notificationPanel().isVisible());
    // The warning reaches the stand-in sync service through the pipe.
    const char* const warning = "showNotificationPanel: foreground window is not equal to this";
    EXPECT_TRUE(processUntil([&] { return !logLinesWith(warning).empty(); }));
    EXPECT_EQ(1u, logLinesWith(warning).size());

    // The program comes to the front: the main window tells its children.
    foreground_ = mainWindow_.get();
    mainWindow_->OnActivateApp(true);
    ASSERT_TRUE(processUntil(
        [&] {
            const auto item = shownTones();
            return musicWindow_->notificationPanel().isVisible() && statusText() == "W1 Storage" && item &&
                   item->syncStatus() == 6 && !musicWindow_->isSyncTimerRunning();
        },
        Generous));
    EXPECT_TRUE(musicWindow_->errorPanel().isHidden());
    EXPECT_TRUE(references_.matches(seen(), "MusicWindow-TransferComplete"));

    // The master playlist and the all-tracks playlist in the music root; the
    // playlist's own file and one SBC file per tone in the playlist's folder.
    const std::map<std::string, std::string> tree = watch_.tree("/personal");
    std::vector<std::string> paths;
    for (const auto& entry : tree)
        paths.push_back(entry.first);
    const auto folder =
        std::find_if(tree.begin(), tree.end(), [](const auto& entry) { return entry.second == "<folder>"; });
    ASSERT_NE(tree.end(), folder) << testing::PrintToString(paths);
    const std::string playlistFolder = folder->first;
    const std::string playlistFile = playlistFolder + "/playlist.jspf";
    ASSERT_EQ(6u, tree.size()) << testing::PrintToString(paths);
    ASSERT_EQ(1u, tree.count("/personal/playlists.jspf")) << testing::PrintToString(paths);
    ASSERT_EQ(1u, tree.count("/personal/playlist.jspf")) << testing::PrintToString(paths);
    ASSERT_EQ(1u, tree.count(playlistFile)) << testing::PrintToString(paths);
    EXPECT_NE(std::string::npos,
              tree.at("/personal/playlists.jspf").find(playlistFile.substr(std::string("/personal/").size())));
    EXPECT_NE(std::string::npos, tree.at(playlistFile).find("\"title\":\"Tones\""));
    EXPECT_EQ(2, std::count_if(tree.begin(), tree.end(), [&](const auto& entry) {
                  const std::string& path = entry.first;
                  return path.rfind(playlistFolder + "/", 0) == 0 && path.size() > 4 &&
                         path.compare(path.size() - 4, 4, ".sbc") == 0 && !entry.second.empty();
              })) << testing::PrintToString(paths);
}

// The web API holds the room for the upload back while the window shows the
// sync under way; the watch goes away meanwhile, so that the upload finds it
// gone: the error panel names it over the dimmed list.
TEST_F(MusicWindowEndToEndTest, LosingTheWatchMidSyncShowsTheErrorPanel) {
    ASSERT_NO_FATAL_FAILURE(openMusicWindow());
    webApi_->setDelay(testpeers::StandInWebApi::PutStorage, ReservationHeld);
    const int reservations = webApi_->count(testpeers::StandInWebApi::PutStorage);
    ASSERT_NO_FATAL_FAILURE(checkTones());
    const std::string progress = " | Playlist 1/1 Tones";
    ASSERT_TRUE(processUntil(
        [&] {
            const auto item = shownTones();
            const std::string text = statusText();
            return webApi_->count(testpeers::StandInWebApi::PutStorage) > reservations &&
                   musicWindow_->isSyncTimerRunning() && item && item->syncStatus() == 2 &&
                   musicWindow_->playlistsView()->table().syncIndicator() && text.size() > progress.size() &&
                   text.compare(text.size() - progress.size(), progress.size(), progress) == 0;
        },
        Generous))
        << statusText();
    EXPECT_EQ("Determining Estimated Sync Time", statusText().substr(0, statusText().size() - progress.size()));
    // The storage bar holds the playlist's bytes beside the other service's.
    const QImage syncing = seen();
    const auto& entries = musicWindow_->storageBar().entries();
    const auto segment = [&](const char* title) {
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const auto& entry) { return entry.segment->title == title; });
        return found == entries.end() ? 0.0 : found->segment->firstSize + found->segment->secondSize;
    };
    EXPECT_GT(segment("Tones"), 0.0);
    EXPECT_EQ(40000000.0, segment("Wallet"));
    EXPECT_TRUE(references_.matches(syncing, "MusicWindow-Syncing"));

    tunnel_->stop();
    webApi_->setDelay(testpeers::StandInWebApi::PutStorage, std::chrono::milliseconds(0));
    ASSERT_TRUE(processUntil(
        [&] {
            const auto item = shownTones();
            return !musicWindow_->errorPanel().isHidden() && musicWindow_->overlay().isVisible() &&
                   errorText() == "Could not sync because your W1 has disconnected." &&
                   statusText() == "W1 Storage" && !musicWindow_->isSyncTimerRunning() && item &&
                   item->syncStatus() == 4 && syncResult() == "COMMUNICATION ERROR";
        },
        Generous))
        << errorText() << " " << (shownTones() ? shownTones()->syncStatus() : -1) << " " << syncResult();
    EXPECT_TRUE(context_->playlistsSelection()->isSelected(tones_));
    const QImage lost = seen();
    EXPECT_TRUE(references_.matches(lost, "MusicWindow-WatchLost"));
    // The strip on its own, where a few pixels weigh: its link stands a
    // space after the message.
    EXPECT_TRUE(references_.matches(lost.copy(musicWindow_->errorPanel().geometry()), "MusicWindow-WatchLost-Strip"));
}

}  // namespace
