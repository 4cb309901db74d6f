/*
 * Drives the whole tracks screen the way a user would, with files picked or dropped, rows dragged,
 * icons clicked and names typed, and checks the result in the list and in the playlists manager.
 * The screen edits the manager that the fixture also holds; a test then shows the manager's
 * playlist again and compares the track titles. Reloads are posted, so settle() has to run before
 * the screen's new state can be read. News from the managers is played by calling the listener
 * methods directly, which lets a test stop between two notices.
 */
#include "music/ui/tracks/MVMusicTracksController.h"

#include "music/library/MVInternalPlaylistsManager.h"
#include "music/ui/base/MVPlaylistAnalytics.h"
#include "music/ui/tracks/MVFileOpenDialog.h"
#include "settings/MVMusicSettings.h"
#include "settings/RegionalSettings.h"
#include "tests/music/ui/ScreenFakes.h"
#include "tests/support/LibraryFixtures.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MusicKitTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace libraryfixtures;
using namespace modeltest;
using namespace screentest;

namespace {

// Answers with the paths the test gave it and counts its runs.
class ScriptedDialog : public MVFileOpenDialog {
public:
    explicit ScriptedDialog(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    // Answers at once without opening a window, and hands back the same paths on every call.
    std::vector<std::string> chooseFiles(QWidget*) override { return paths_; }

private:
    std::vector<std::string> paths_;
};

// The managers the screen asks, scripted: the test's own internal playlists
// manager, and news told by the test.
class ScriptedTracksManagers : public MVTracksScreenManagers {
public:
    std::shared_ptr<MVInternalPlaylistsManager> internalPlaylistsManager() override { return internal; }
    std::string userId() override { return "U7"; }
    // Being a set, this keeps a listener once even if it is added twice, so its size tells whether
    // the screen is registered. The pointers are not owned.
    void addListener(Listener* listener) override { listeners.insert(listener); }
    void removeListener(Listener* listener) override { listeners.erase(listener); }

    std::shared_ptr<MVInternalPlaylistsManager> internal = std::make_shared<MVInternalPlaylistsManager>();
    std::set<Listener*> listeners;
};

// Keeps the playlist's order, so comparing the result checks positions as well as content.
std::vector<std::string> titles(const std::shared_ptr<MVUniversalPlaylist>& playlist) {
    std::vector<std::string> result;
    for (const MVUniversalPlaylistTrack* track : playlist->tracks())
        result.push_back(track->title());
    return result;
}

class TracksScreenTest : public testing::Test {
protected:
    TracksScreenTest() {
        RegionalSettings::setThreadUILanguage(1033);
        // The geometry checks below are worked out for 650 by 400.
        screen_.resize(650, 400);
        screen_.show();
    }

    // Taking the item away makes the screen remove itself from the listeners. This body runs
    // before the members are destroyed, so the managers are still there to be called.
    ~TracksScreenTest() override { screen_.setPlaylistItem(nullptr); }

    // The posted reloads run.
    void settle() { QCoreApplication::sendPostedEvents(); }

    // Gives null when the manager has no playlist under id_, so a test that uses the manager must
    // set id_ first.
    std::shared_ptr<const Music::LocalPlaylist> find(MVInternalPlaylistsManager& manager) const {
        const Music::LocalPlaylistMap playlists = manager.playlists();
        const auto found = playlists.find(id_);
        return found == playlists.end() ? nullptr : found->second;
    }

    // Shows the manager's playlist as the music window would after a reload.
    std::shared_ptr<MVUniversalPlaylist> showManagersPlaylist(int status = 1) {
        // The view shows the playlist as it is now, so the tests call this again after an edit and
        // before they compare titles.
        const auto playlist = view(find(*manager_));
        screen_.setPlaylistItem(std::make_shared<FakeItem>(playlist, status));
        settle();
        return playlist;
    }

    // Waits until the manager holds the number of loaded tracks and shows them.
    void waitForTracks(size_t count) {
        // The count alone is not enough: the manager must also be idle and the playlist marked
        // complete, or the titles might be read too early. A failed ASSERT leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(testsupport::waitFor([&] {
            const auto playlist = find(*manager_);
            return manager_->playlistState(id_) == MVInternalPlaylistsManager::Idle && playlist &&
                   playlist->tracks.size() == count && playlist->complete;
        }));
        showManagersPlaylist();
    }

    void sendMouse(QEvent::Type type, const QPoint& point, Qt::MouseButtons buttons) {
        // An item view receives its mouse events on the viewport, so points are given in viewport
        // coordinates, the same ones cell() returns.
        QWidget* viewport = screen_.list().viewport();
        // In Qt a move is caused by no button. Those held down are passed separately: the left one
        // during a drag, none when just hovering or after a release.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, point, viewport->mapToGlobal(point), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }

    QRect cell(int row, int column) { return screen_.list().visualRect(screen_.model().index(row, column)); }

    // Drops the paths onto the screen; answers the effect it allowed.
    Qt::DropAction dropFiles(const std::vector<std::string>& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
        data.setUrls(urls);
        const QPoint point(300, 200);
        // Offers both copy and link, so the effect returned below is the screen's own choice.
        QDragEnterEvent enter(point, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&screen_, &enter);
        // A refused enter ends the drag, as it would on a desktop: no drop follows and the caller
        // gets IgnoreAction.
        if (!enter.isAccepted())
            return Qt::IgnoreAction;
        QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&screen_, &drop);
        return enter.dropAction();
    }

    // The order of these members matters. The application comes before the widgets, and the screen
    // comes after the clock, managers and analytics it refers to, so it is destroyed before them.
    QApplication& application_ = kittest::application();
    kittest::ScopedDpi dpi_{96};
    ScriptedTracksManagers managers_;
    // The very manager the screen works with, so edits made on the screen can be read here.
    std::shared_ptr<MVInternalPlaylistsManager> manager_ = managers_.internal;
    testsupport::ManualClock clock_;
    Analytics analyticsChannel_;
    MVPlaylistAnalytics analytics_{analyticsChannel_};
    MVMusicTracksController screen_{clock_, managers_, analytics_};
    std::string id_;
};

TEST_F(TracksScreenTest, TheUsersOwnPlaylistIsEditedThroughTheManagerAndSurvivesARestart) {
    // The test needs real audio files with titles, which cannot be made without ffmpeg, so it is
    // skipped rather than failed.
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string music = testsupport::rootPath("music");
    const std::string alpha = makeTrack(music + "/alpha.mp3", "Alpha");
    // The leading numbers put Beta before Gamma by file name, the order expected when the folder
    // is dropped.
    const std::string beta = makeTrack(music + "/album/1-beta.mp3", "Beta");
    const std::string gamma = makeTrack(music + "/album/2-gamma.mp3", "Gamma");
    const std::string delta = makeTrack(music + "/delta.mp3", "Delta");
    // An empty path means that the track could not be made, and nothing after this would make
    // sense.
    ASSERT_FALSE(alpha.empty() || beta.empty() || gamma.empty() || delta.empty());

    id_ = manager_->createPlaylist("Road Trip")->description.identity.text;
    showManagersPlaylist();
    EXPECT_TRUE(screen_.isEditable());
    EXPECT_TRUE(screen_.addButton().isVisible());
    EXPECT_TRUE(screen_.addButton().isEnabled());
    const int lineHeight = screen_.statusLine().height();
    // 0.173 * 400 = 69.2 is cut to 69. The add button takes the next 69 pixels, and the list
    // starts at 2 * 69 + 1 = 139, one pixel below it.
    EXPECT_EQ(static_cast<int>(0.173 * 400), lineHeight);
    EXPECT_EQ(QRect(0, lineHeight, 650, lineHeight), screen_.addButton().geometry());
    EXPECT_EQ(2 * lineHeight + 1, screen_.list().geometry().top());
    QHeaderView* header = screen_.list().horizontalHeader();
    int total = 0;
    for (int column = 0; column < MVTracksRules::ColumnCount; ++column)
        total += header->sectionSize(column);
    EXPECT_EQ(650, total) << "the columns fill the list";
    EXPECT_EQ(15, header->sectionSize(MVTracksRules::DeleteColumn));

    // The dialog's folder is left out; the file goes in.
    screen_.fileDialog = std::make_unique<ScriptedDialog>(std::vector<std::string>{music + "/album", alpha});
    screen_.addFiles();
    // Waiting for exactly one track also checks the folder: had it been accepted, its two files
    // would make three.
    waitForTracks(1);

    // A drop takes files and folders alike, in drop order.
    EXPECT_EQ(Qt::LinkAction, dropFiles({music + "/album", delta}));
    // Alpha is already there; the folder brings two tracks and the single file one more.
    waitForTracks(4);
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Beta", "Gamma", "Delta"}), titles(screen_.model().playlist()));
    kittest::render(screen_, "TracksScreenOwnPlaylist");

    // Dragging the first row onto the lower half of the third moves it to 3.
    const QRect third = cell(2, 4);
    // The press only marks the row, the first move starts the drag and the second reaches the
    // target. Two pixels above its bottom edge, the third row gives drop index 3, counted while
    // Alpha is still at the top. Once Alpha leaves row 0 it lands at index 2, after Gamma.
    sendMouse(QEvent::MouseButtonPress, cell(0, 4).center(), Qt::LeftButton);
    sendMouse(QEvent::MouseMove, cell(1, 4).center(), Qt::LeftButton);
    EXPECT_TRUE(screen_.findChild<QLabel*>() != nullptr);
    sendMouse(QEvent::MouseMove, QPoint(third.center().x(), third.bottom() - 2), Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, QPoint(third.center().x(), third.bottom() - 2), Qt::NoButton);
    showManagersPlaylist();
    EXPECT_EQ((std::vector<std::string>{"Beta", "Gamma", "Alpha", "Delta"}), titles(screen_.model().playlist()));

    // A drop outside the rows moves nothing.
    sendMouse(QEvent::MouseButtonPress, cell(0, 4).center(), Qt::LeftButton);
    // The point is 40 pixels below the visible rows, so the drop has no target. The release still
    // has to follow to end the drag.
    sendMouse(QEvent::MouseMove, QPoint(300, screen_.list().viewport()->height() + 40), Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, QPoint(300, screen_.list().viewport()->height() + 40), Qt::NoButton);
    showManagersPlaylist();
    EXPECT_EQ((std::vector<std::string>{"Beta", "Gamma", "Alpha", "Delta"}), titles(screen_.model().playlist()));

    // The delete icon shows on the row under the mouse; a click on it deletes
    // that row's track, a click where no icon showed deletes nothing.
    sendMouse(QEvent::Leave, QPoint(), Qt::NoButton);
    // The current row is moved to 3 and the focus taken away, so row 1 shows no icon when the
    // click arrives.
    screen_.list().setCurrentIndex(screen_.model().index(3, 0));
    screen_.list().clearFocus();
    sendMouse(QEvent::MouseButtonPress, cell(1, MVTracksRules::DeleteColumn).center(), Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, cell(1, MVTracksRules::DeleteColumn).center(), Qt::NoButton);
    showManagersPlaylist();
    EXPECT_EQ(4u, titles(screen_.model().playlist()).size()) << "no icon was shown there";

    // Hovering over another column of the row is enough to show its icon; only then does the same
    // click as before delete.
    sendMouse(QEvent::MouseMove, cell(1, 4).center(), Qt::NoButton);
    EXPECT_EQ(1, screen_.iconRow());
    kittest::render(screen_, "TracksScreenHoveredRow");
    sendMouse(QEvent::MouseMove, cell(1, MVTracksRules::DeleteColumn).center(), Qt::NoButton);
    sendMouse(QEvent::MouseButtonPress, cell(1, MVTracksRules::DeleteColumn).center(), Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, cell(1, MVTracksRules::DeleteColumn).center(), Qt::NoButton);
    showManagersPlaylist();
    // Gamma was in row 1, so it is the one that is gone, and the others keep their order.
    EXPECT_EQ((std::vector<std::string>{"Beta", "Alpha", "Delta"}), titles(screen_.model().playlist()));

    // The name is changed in the status line.
    screen_.statusLine().beginRename();
    screen_.statusLine().nameEdit().setText("Morning Run");
    // setText clears Qt's modified flag, so it is set by hand for the new name to count as the
    // user's edit.
    screen_.statusLine().nameEdit().setModified(true);
    screen_.statusLine().endRename();

    MVInternalPlaylistsManager restarted;
    restarted.reload();
    // The new manager starts empty and loads in its own time. Idle and complete together mean that
    // the stored tracks can be compared, not just the name.
    ASSERT_TRUE(testsupport::waitFor([&] {
        const auto playlist = find(restarted);
        return restarted.state() == MVInternalPlaylistsManager::Idle && playlist && playlist->complete;
    }));
    const auto stored = view(find(restarted));
    EXPECT_EQ("Morning Run", stored->name());
    EXPECT_EQ((std::vector<std::string>{"Beta", "Alpha", "Delta"}), titles(stored));
}

TEST_F(TracksScreenTest, WhileTheManagerSearchesTheScreenWaitsBehindItsSpinner) {
    id_ = manager_->createPlaylist("Busy")->description.identity.text;
    showManagersPlaylist();
    // News about a playlist that is not shown must leave the screen as it is, so the activity
    // stays 0.
    screen_.playlistChanged(manager_.get(), "another playlist");
    settle();
    EXPECT_EQ(0, screen_.playlistActivity());

    // This notice puts the screen into its waiting state, and the one about the tracks further
    // down ends it. Sending them by hand keeps the state in between long enough to look at.
    screen_.playlistChanged(manager_.get(), id_);
    settle();
    EXPECT_EQ(1, screen_.playlistActivity());
    EXPECT_FALSE(screen_.list().isEnabled());
    EXPECT_FALSE(screen_.addButton().isEnabled());
    ASSERT_NE(nullptr, screen_.busyIndicator());
    EXPECT_TRUE(screen_.busyIndicator()->isVisible());
    EXPECT_TRUE(screen_.busyIndicator()->isAnimating());
    // Centred on the whole screen: (650 - 30) / 2 = 310 and (400 - 30) / 2 = 185.
    EXPECT_EQ(QRect(310, 185, 30, 30), screen_.busyIndicator()->geometry());
    EXPECT_FALSE(screen_.canEdit());
    kittest::render(screen_, "TracksScreenSearching");

    screen_.playlistTracksChanged(manager_.get(), id_);
    settle();
    EXPECT_TRUE(screen_.list().isEnabled());
    EXPECT_TRUE(screen_.addButton().isEnabled());
    EXPECT_FALSE(screen_.busyIndicator()->isVisible());

    // On its way to the watch the playlist takes no files.
    showManagersPlaylist(4);
    EXPECT_FALSE(screen_.addButton().isEnabled());
    // The file need not exist, because the drag is already turned down when it enters.
    EXPECT_EQ(Qt::IgnoreAction, dropFiles({testsupport::rootPath("x.mp3")}));
}

TEST_F(TracksScreenTest, APlaylistFromElsewhereIsReadOnly) {
    // Status 1 is the one under which the user's own playlist could be edited, so it is the origin
    // alone that makes this one read-only.
    auto item = std::make_shared<FakeItem>(view(localPlaylist({{"a.mp3", localTrack("a.mp3")},
                                                               {"b.mp3", localTrack("b.mp3")}}, "From iTunes")),
                                           1);
    screen_.setPlaylistItem(item);
    settle();
    EXPECT_FALSE(screen_.isEditable());
    EXPECT_FALSE(screen_.addButton().isVisible());
    // The hidden add button takes up no space, so the list moves up to one pixel below the status
    // line.
    EXPECT_EQ(screen_.statusLine().height() + 1, screen_.list().geometry().top());
    EXPECT_EQ(0, screen_.list().horizontalHeader()->sectionSize(MVTracksRules::DeleteColumn));
    EXPECT_EQ(Qt::IgnoreAction, dropFiles({testsupport::rootPath("x.mp3")}));
    sendMouse(QEvent::MouseMove, cell(0, 4).center(), Qt::NoButton);
    const QImage image = kittest::render(screen_, "TracksScreenReadOnly");
    EXPECT_EQ(2, screen_.model().rowCount());
    // The mouse is over the first row, yet x = 20 stays white: no handle is drawn there when the
    // list cannot be edited.
    EXPECT_EQ(QRgb(0xFFFFFFFF), kittest::pixel(image, 20, screen_.list().geometry().top() + 5));
}

TEST_F(TracksScreenTest, TheTransferredTrackTurnsASpinnerAndEndsTheTooltips) {
    auto local = localPlaylist({{"gone", localTrackWithReaderError("gone", 1)},
                                {"now", localTrack("now")},
                                {"drm", localTrackWithReaderError("drm", 3)}});
    // The key comes from a view without an operation, since the view with one needs it as input.
    // It names the second track, row 1.
    const std::string nowKey = view(local)->tracks()[1]->key();
    screen_.setPlaylistItem(std::make_shared<FakeItem>(view(local, nullptr, nowKey, {nowKey}), 2));
    settle();
    kittest::render(screen_, "TracksScreenTransfer");

    // A tooltip's id is its row plus 1. "gone" in row 0 has id 1; "drm" in row 2 would have 3, but
    // it lies behind the track being transferred.
    EXPECT_EQ(std::vector<unsigned>{1}, screen_.list().tooltip().toolIds()) << "rows from the transfer on have none";
    MVProgressIndicator* spinner = screen_.trackIndicator(nowKey);
    ASSERT_NE(nullptr, spinner);
    EXPECT_TRUE(spinner->isAnimating());
    // A 12-pixel square in the middle of the status cell of row 1.
    EXPECT_EQ(MVTracksRules::centredSquare(cell(1, MVTracksRules::StatusColumn), 12), spinner->geometry());

    // Without a running operation the spinner goes and every problem has its tooltip.
    screen_.setPlaylistItem(std::make_shared<FakeItem>(view(local), 1));
    settle();
    EXPECT_EQ(nullptr, screen_.trackIndicator(nowKey));
    EXPECT_EQ((std::vector<unsigned>{1, 3}), screen_.list().tooltip().toolIds());
}

TEST_F(TracksScreenTest, TheShownPlaylistReloadsWhenItsChoiceOrTheErrorChanges) {
    EXPECT_TRUE(managers_.listeners.empty()) << "no news is heard while no playlist shows";
    auto item = std::make_shared<FakeItem>(view(localPlaylist({{"a.mp3", localTrack("a.mp3")}})), 1);
    const std::string identity = item->playlist()->identity();
    screen_.setPlaylistItem(item);
    settle();
    // Showing an item registers the screen exactly once; its pointer is then used to play the
    // managers' part.
    ASSERT_EQ(1u, managers_.listeners.size());
    MVTracksScreenManagers::Listener* listener = *managers_.listeners.begin();
    EXPECT_TRUE(screen_.list().tooltip().toolIds().empty()) << "a new song of a playlist not chosen";

    // Another playlist's choice changes nothing; this one's reloads.
    item->selected = true;
    // The item has already changed, but the screen learns of it only by reloading. The news names
    // another playlist, so the tooltips must stay empty until the right identity is sent.
    listener->selectionChanged("another");
    settle();
    EXPECT_TRUE(screen_.list().tooltip().toolIds().empty());
    listener->selectionChanged(identity);
    settle();
    EXPECT_EQ(std::vector<unsigned>{1}, screen_.list().tooltip().toolIds());

    item->selected = false;
    // This news names no playlist, so the shown one reloads. That is visible because the song is
    // no longer selected and its tooltip goes.
    listener->currentErrorChanged();
    settle();
    EXPECT_TRUE(screen_.list().tooltip().toolIds().empty());
    screen_.setPlaylistItem(nullptr);
    // With nothing shown the screen must have removed itself, so the listener pointer taken above
    // is not used after this.
    EXPECT_TRUE(managers_.listeners.empty());
}

}  // namespace
