/*
 * Tests the playlists page as a whole: its layout, the switch between table and empty panel, the
 * refresh button, creating playlists and the hint. The page asks a scripted managers object for
 * its state, and the test plays the managers' part by setting flags there and then calling the
 * page's notices, such as refreshStarted. Many updates take effect only once queued events are
 * delivered, so settle() comes between a change and its check. Selections come out at the
 * recording delegate, and analytics events at a fake sync service.
 */
#include "music/ui/playlists/MVPlaylistsViewController.h"

#include "music/library/MVInternalPlaylistsManager.h"
#include "music/ui/base/MVPlaylistAnalytics.h"
#include "settings/MVMusicSettings.h"
#include "settings/RegionalSettings.h"
#include "tests/music/ui/ScreenFakes.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MusicKitTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtTest/QTest>

#include <set>

#include <gtest/gtest.h>

using namespace modeltest;
using namespace screentest;

namespace {

// Holds plain flags and counters. refresh() and cancelRefresh() only count: they change no flag
// and notify no listener, so a test must set refreshing and call the page itself to act out a
// refresh.
class ScriptedManagers : public MVPlaylistsViewManagers {
public:
    bool isRefreshing() override { return refreshing; }
    void refresh() override { ++refreshes; }
    void cancelRefresh() override { ++cancels; }
    bool isSyncing() override { return syncing; }
    std::shared_ptr<MVInternalPlaylistsManager> internalPlaylistsManager() override { return internal; }
    std::string userId() override { return "U7"; }
    std::string watchName() override { return "W9"; }
    void showMusicSettings(QWidget* parent) override { settingsParents.push_back(parent); }
    // Kept as a set, so the tests can compare exactly who is registered, whatever the order of
    // registration.
    void addListener(Listener* listener) override { listeners.insert(listener); }
    void removeListener(Listener* listener) override { listeners.erase(listener); }

    bool refreshing = false;
    bool syncing = false;
    int refreshes = 0;
    int cancels = 0;
    std::vector<QWidget*> settingsParents;
    std::set<Listener*> listeners;
    std::shared_ptr<MVInternalPlaylistsManager> internal = std::make_shared<MVInternalPlaylistsManager>();
};

class RecordingPlaylistsDelegate : public MVPlaylistsViewControllerDelegate {
public:
    // Takes the identity and not a row number, so the test can compare it with the snapshot's own
    // playlists.
    void playlistSelected(MVPlaylistsViewController*, const std::string& identity) override {
        selected.push_back(identity);
    }
    std::vector<std::string> selected;
};

std::shared_ptr<MVUniversalPlaylist> viewPlaylistNamed(const std::string& name) {
    // One track per playlist, its file named after the playlist.
    return view(localPlaylist({{name + ".mp3", localTrack(name + ".mp3")}}, name, identity(name)));
}

std::shared_ptr<FakeSnapshot> viewScriptedSnapshot() {
    auto snapshot = std::make_shared<FakeSnapshot>();
    snapshot->rows = {{viewPlaylistNamed("Road Trip"), 1, 0},
                      {viewPlaylistNamed("Queued"), 4, 0},
                      {viewPlaylistNamed("Uploading"), 2, 0},
                      {viewPlaylistNamed("On the Watch"), 6, 2},
                      {viewPlaylistNamed("Incomplete"), 8, 1}};
    snapshot->operationIdentity = snapshot->rows[2].playlist->identity();
    return snapshot;
}

// The page is declared last because it is given the clock, managers, settings and analytics above
// it. It is also destroyed first, which it needs: it takes itself off the managers' listeners as
// it goes, so they must still exist.
class PlaylistsViewTest : public testing::Test {
protected:
    PlaylistsViewTest() {
        RegionalSettings::setThreadUILanguage(1033);
        page_.delegate = &delegate_;
        page_.resize(580, 330);
        page_.show();
    }

    // Delivers what has been posted so far, without waiting for anything. Geometry and visibility
    // read before this may still be the old ones.
    void settle() { QCoreApplication::sendPostedEvents(); }

    QApplication& application_ = kittest::application();
    kittest::ScopedDpi dpi_{96};
    testpeers::FakeSyncService service_;
    // Started while the members are built, before the analytics channel. The outcome is kept
    // because a fatal gtest assertion cannot be used here; the test that needs the service asserts
    // it.
    bool serviceStarted_ = service_.start();
    Analytics analyticsChannel_;
    MVPlaylistAnalytics analytics_{analyticsChannel_};
    MVMusicSettings settings_;
    ScriptedManagers managers_;
    RecordingPlaylistsDelegate delegate_;
    testsupport::ManualClock clock_;
    MVPlaylistsViewController page_{clock_, managers_, nullptr, settings_, analytics_};
};

TEST_F(PlaylistsViewTest, ThePageIsLaidOutAt580By330) {
    const auto snapshot = viewScriptedSnapshot();
    page_.setInfo(snapshot);
    settle();
    kittest::render(page_, "PlaylistsPage");

    EXPECT_EQ(QRect(0, 33, 580, 1), page_.topSeparator().geometry());
    EXPECT_EQ(QRect(15, 3, 81, 29), page_.title().geometry());
    EXPECT_EQ(QRect(544, 6, 21, 21), page_.refreshButton().geometry());
    EXPECT_EQ(QRect(522, 8, 17, 17), page_.spinner().geometry());
    EXPECT_EQ(QRect(8, 34, 580, 48), page_.createButton().geometry());
    EXPECT_EQ(QRect(0, 82, 580, 1), page_.lowerSeparator().geometry());
    EXPECT_EQ(QRect(0, 83, 580, 247), page_.table().geometry());
    EXPECT_EQ(5, page_.table().count());
    EXPECT_EQ(" Create New Playlist", page_.createButton().text().toStdString());
    EXPECT_EQ("PLAYLISTS", page_.title().text().toStdString());

    EXPECT_EQ(2, page_.indexOfPlaylist(snapshot->rows[2].playlist->identity()));
    // An identity that is not in the snapshot gives -1, and a row past the last, 5 of 0 to 4,
    // gives null.
    EXPECT_EQ(-1, page_.indexOfPlaylist("unknown"));
    EXPECT_EQ(nullptr, page_.playlistAt(5));

    // A click beside a row's button opens that playlist.
    QTest::mouseClick(page_.table().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 111 + 55));
    EXPECT_EQ(std::vector<std::string>{snapshot->rows[1].playlist->identity()}, delegate_.selected);
}

TEST_F(PlaylistsViewTest, AnEmptyLoadShowsThePanelOnceNoRefreshRuns) {
    page_.loadedFlag = true;
    // The refresh is running before the empty snapshot arrives, as its playlists may still be on
    // the way and the panel would be premature.
    managers_.refreshing = true;
    page_.setInfo(std::make_shared<FakeSnapshot>());
    settle();
    EXPECT_TRUE(page_.table().isVisible()) << "the table stays while refreshing";
    EXPECT_TRUE(page_.spinner().isVisible());
    EXPECT_TRUE(page_.refreshButton().isChecked());

    // The flag is cleared before the notice, so that the page finds no refresh running when it
    // updates.
    managers_.refreshing = false;
    page_.refreshFinished();
    settle();
    EXPECT_FALSE(page_.table().isVisible());
    EXPECT_FALSE(page_.spinner().isVisible());
    // The panel is a child of the page only while it is shown. Once playlists arrive it is taken
    // out again and its parent is null.
    EXPECT_EQ(&page_, page_.noPlaylistsView().parentWidget());
    EXPECT_TRUE(page_.noPlaylistsView().isVisible());
    EXPECT_EQ(QRect(0, 34, 580, 296), page_.noPlaylistsView().geometry());
    EXPECT_EQ(QRect(223, 248, 133, 36), page_.noPlaylistsView().addFolderButton().geometry());
    kittest::render(page_, "PlaylistsPageEmpty");

    QTest::mouseClick(&page_.noPlaylistsView().addFolderButton(), Qt::LeftButton);
    // The page passes itself as the parent for the settings window.
    EXPECT_EQ(std::vector<QWidget*>{&page_}, managers_.settingsParents);

    page_.setInfo(viewScriptedSnapshot());
    settle();
    EXPECT_TRUE(page_.table().isVisible());
    EXPECT_EQ(nullptr, page_.noPlaylistsView().parentWidget());
}

TEST_F(PlaylistsViewTest, RefreshButtonStartsOrCancelsAndSleepsDuringASync) {
    ASSERT_TRUE(serviceStarted_);
    page_.setInfo(viewScriptedSnapshot());
    settle();
    // One button does both jobs: with no refresh running a click starts one, and later, with
    // refreshing set, the same call cancels.
    page_.refreshClicked();
    EXPECT_EQ(1, managers_.refreshes);

    // Set by hand because the fake refresh() above only counted the click.
    managers_.refreshing = true;
    page_.refreshStarted();
    settle();
    kittest::render(page_, "PlaylistsPageRefreshing");
    page_.refreshClicked();
    EXPECT_EQ(1, managers_.cancels);

    managers_.refreshing = false;
    // The refresh has ended but a sync is running, and that alone must disable the button.
    managers_.syncing = true;
    page_.refreshFinished();
    settle();
    EXPECT_FALSE(page_.refreshButton().isEnabled());

    // Events reach the service some time after the calls, so the test waits for both before
    // comparing them in order.
    ASSERT_TRUE(testsupport::waitFor([&] { return eventNames(service_).size() == 2; }));
    EXPECT_EQ((std::vector<std::string>{"Music: Playlist List View - List Spinner | Start - Viewed",
                                        "Music: Playlist List View - List Spinner | Cancel - Tapped"}),
              eventNames(service_));
}

TEST_F(PlaylistsViewTest, CreateMakesTheNextNewPlaylist) {
    // Two calls in a row show that the number moves on once "New Playlist #1" is taken.
    page_.createClicked();
    page_.createClicked();
    std::vector<std::string> names;
    for (const auto& entry : managers_.internal->playlists())
        names.push_back(entry.second->description.name);
    // The manager lists playlists by key, not in order of creation, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"New Playlist #1", "New Playlist #2"}), names);
}

TEST_F(PlaylistsViewTest, OnlyTheUsersOwnSelectionDismissesTheHint) {
    const auto snapshot = viewScriptedSnapshot();
    page_.setInfo(snapshot);
    settle();
    // A known playlist, but selected automatically: the hint stays.
    page_.selectionChanged(snapshot->rows[0].playlist->identity(), MVPlaylistSelectionSourceAuto);
    settle();
    EXPECT_FALSE(settings_.playlistsHintShown);
    // The identity is unknown on purpose: the user's own choice dismisses the hint even when no
    // row matches, so the source decides and not the playlist.
    page_.selectionChanged("unknown", MVPlaylistSelectionSourceUser);
    settle();
    EXPECT_TRUE(settings_.playlistsHintShown);
}

TEST_F(PlaylistsViewTest, ThePageListensForItsLifeAndNamesTheWatchInTheHint) {
    EXPECT_EQ(std::set<MVPlaylistsViewManagers::Listener*>{&page_}, managers_.listeners);
    // The name comes from the managers' watchName() and reaches the table's hint through the page.
    // indexOf gives -1 when the text is absent.
    EXPECT_NE(-1, page_.table().hintTooltip().secondaryText(MVPlaylistsTable::HintTool).indexOf("W9"));
    {
        // A second page on the same managers shows that construction registers and destruction
        // removes just that page, leaving the first one listening.
        MVPlaylistsViewController second{clock_, managers_, nullptr, settings_, analytics_};
        EXPECT_EQ(2u, managers_.listeners.size());
    }
    EXPECT_EQ(std::set<MVPlaylistsViewManagers::Listener*>{&page_}, managers_.listeners);
}

}  // namespace
