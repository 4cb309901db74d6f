/*
 * Drives the playlist status line with fake items of chosen playlist, status and note, then checks
 * its child widgets, the pixels it draws and what its actions do. The fixture gives the line a
 * playlists manager that the tests also hold, so a rename made in the name box can be looked up in
 * the manager afterwards. The line is 600 by 60 at 96 DPI, which the coordinates in the tests rely
 * on.
 */
#include "music/ui/tracks/MVPlaylistStatusInfo.h"

#include "music/context/texts/MVUIColors.h"
#include "music/library/MVInternalPlaylistsManager.h"
#include "settings/RegionalSettings.h"
#include "tests/music/ui/ScreenFakes.h"
#include "tests/support/LibraryFixtures.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MusicKitTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtGui/QFocusEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace modeltest;
using namespace screentest;

namespace {

const QRgb Background = qRgb(0xF6, 0xF6, 0xF6);

// The map stays in a local so that the search and the end check use the same one. The shared
// pointer returned keeps the playlist alive after the map is gone; an unknown id gives null.
std::shared_ptr<const Music::LocalPlaylist> find(MVInternalPlaylistsManager& manager, const std::string& id) {
    const Music::LocalPlaylistMap playlists = manager.playlists();
    const auto found = playlists.find(id);
    return found == playlists.end() ? nullptr : found->second;
}

class PlaylistStatusInfoTest : public testing::Test {
protected:
    PlaylistStatusInfoTest() {
        // The expected texts are English, so the language is fixed for this thread before the line
        // shows anything.
        RegionalSettings::setThreadUILanguage(1033);
        line_.resize(600, 60);
        line_.internalPlaylistsManager = manager_;
        line_.show();
    }

    // The event goes straight to the name box, so the tests do not depend on the window system
    // making the window active.
    void focus(QEvent::Type type) {
        QFocusEvent event(type, Qt::MouseFocusReason);
        QApplication::sendEvent(&line_.nameEdit(), &event);
    }

    // Members are built in this order and destroyed in reverse: the application must exist before
    // the widget, and the clock must outlive the line that refers to it.
    QApplication& application_ = kittest::application();
    kittest::ScopedDpi dpi_{96};
    std::shared_ptr<MVInternalPlaylistsManager> manager_ = std::make_shared<MVInternalPlaylistsManager>();
    testsupport::ManualClock clock_;
    MVPlaylistStatusInfo line_{clock_};
};

TEST_F(PlaylistStatusInfoTest, AnInternalPlaylistShowsThePencilNameSummaryAndCheckButton) {
    auto item = std::make_shared<FakeItem>(view(ownPlaylist({{"a", localTrack("a", 200)}}, "Road Trip")), 1);
    line_.setPlaylistItem(item);
    const QImage image = kittest::render(line_, "StatusLineInternalStatus1");

    EXPECT_TRUE(line_.canRename());
    EXPECT_TRUE(line_.renameButton().isVisible());
    // The button spans x 13 to 42 and the name starts at 45. Its centre, 15 + 15 = 30, is the
    // middle of the 60-pixel line.
    EXPECT_EQ(QRect(13, 15, 30, 30), line_.renameButton().geometry());
    const QRect name = line_.nameEdit().geometry();
    EXPECT_EQ(45, name.left());
    EXPECT_EQ(30, name.top() + name.height() / 2);
    EXPECT_EQ("Road Trip", line_.nameEdit().text().toStdString());
    // Even a playlist that can be renamed shows its name read-only until a rename begins.
    EXPECT_TRUE(line_.nameEdit().isReadOnly());

    // The inactive check button's ring at its left edge, the ground beside it.
    EXPECT_NE(Background, kittest::pixel(image, 554, 30));
    EXPECT_EQ(Background, kittest::pixel(image, 550, 30));
    EXPECT_FALSE(line_.spinner().isVisible());
    // The summary in turquoise right after the name.
    bool summaryDrawn = false;
    // Where the glyphs fall depends on the font, so one pixel off the background within 120
    // columns after the name is enough.
    for (int x = name.right() + 1; x < name.right() + 120 && !summaryDrawn; ++x) {
        for (int y = 20; y < 40 && !summaryDrawn; ++y)
            summaryDrawn = kittest::pixel(image, x, y) != Background;
    }
    EXPECT_TRUE(summaryDrawn);
}

TEST_F(PlaylistStatusInfoTest, SpinnerAndImageFollowTheStatus) {
    auto item = std::make_shared<FakeItem>(view(ownPlaylist({{"a", localTrack("a")}})), 2);
    line_.setPlaylistItem(item);
    QImage image = kittest::render(line_, "StatusLineUploading");
    EXPECT_TRUE(line_.spinner().isVisible());
    EXPECT_TRUE(line_.spinner().isAnimating());
    // Centred on the line, as 22 + 8 = 30, and ending at x 547, left of the check button.
    EXPECT_EQ(QRect(532, 22, 16, 16), line_.spinner().geometry());
    EXPECT_FALSE(line_.renameButton().isVisible()) << "status 2 cannot be renamed";
    EXPECT_EQ(15, line_.nameEdit().geometry().left());

    item->status = 3;
    // A copy is handed over each time, so the line receives a new item rather than the pointer it
    // already holds.
    line_.setPlaylistItem(std::make_shared<FakeItem>(*item));
    image = kittest::render(line_, "StatusLineDeleting");
    // The larger spinner has its centre at 553 + 16 = 569 and 14 + 16 = 30, the same spot the
    // click test uses for the check button.
    EXPECT_EQ(QRect(553, 14, 32, 32), line_.spinner().geometry());

    item->status = 6;
    line_.setPlaylistItem(std::make_shared<FakeItem>(*item));
    image = kittest::render(line_, "StatusLineSynced");
    EXPECT_FALSE(line_.spinner().isVisible());
    EXPECT_FALSE(line_.spinner().isAnimating());
    EXPECT_EQ(qRgb(0x00, 0xB0, 0xB9), kittest::pixel(image, 569, 20)) << "the synced disc";
}

TEST_F(PlaylistStatusInfoTest, NoteTextAndColour) {
    auto local = localPlaylist({{"a", localTrack("a")}, {"b", localTrack("b")}});
    auto remote = remotePlaylist({{"a", remoteTrack("a", false)}, {"b", remoteTrack("b")}});
    // Note 2 has two readings: with a remote playlist it counts the tracks not fully transferred,
    // here one of two, and without one it just says "Updated". Note 0 gives no text and no colour.
    const struct {
        std::shared_ptr<MVUniversalPlaylist> playlist;
        int note;
        const char* text;
        uint32_t color;
    } cases[] = {
        {view(local, remote), 2, "1 Song Not Transferred", MVUIColors::pink()},
        {view(local), 1, "Not found on this computer", MVUIColors::purple()},
        {view(local), 2, "Updated", MVUIColors::darkPurple()},
        {view(local), 3, "Not enough space", MVUIColors::pink()},
        {view(local), 0, "", 0},
    };
    for (const auto& c : cases) {
        const MVPlaylistStatusInfo::Note note = MVPlaylistStatusInfo::noteOf(FakeItem(c.playlist, 6, c.note));
        EXPECT_EQ(c.text, note.text);
        EXPECT_EQ(c.color, note.color) << c.text;
    }
    line_.setPlaylistItem(std::make_shared<FakeItem>(view(local, remote), 8, 2));
    kittest::render(line_, "StatusLineSongsNotTransferred");
}

TEST_F(PlaylistStatusInfoTest, ACheckButtonClickRunsTheToggleAction) {
    auto item = std::make_shared<FakeItem>(view(localPlaylist({{"a", localTrack("a")}})), 6);
    line_.setPlaylistItem(item);
    // The click goes to the line itself, since the check button is found by position. At x = 500
    // the point lies left of it, at 569 on its centre.
    QTest::mouseClick(&line_, Qt::LeftButton, Qt::NoModifier, QPoint(500, 30));
    EXPECT_EQ(0, *item->toggles) << "beside the button";
    QTest::mouseClick(&line_, Qt::LeftButton, Qt::NoModifier, QPoint(569, 30));
    EXPECT_EQ(1, *item->toggles);
    EXPECT_EQ(6, *item->seenStatus);
    // Without an action the same click must do nothing, so the count stays at 1.
    item->hasAction = false;
    QTest::mouseClick(&line_, Qt::LeftButton, Qt::NoModifier, QPoint(569, 30));
    EXPECT_EQ(1, *item->toggles);
}

TEST_F(PlaylistStatusInfoTest, RenamingGoesToTheManagerOnlyForANewName) {
    const auto created = manager_->createPlaylist("Road Trip");
    // The id is unchanged by a rename, so it still finds the playlist when the name is different.
    const std::string id = created->description.identity.text;
    auto item = std::make_shared<FakeItem>(view(created), 1);
    line_.setPlaylistItem(item);

    // Leaving the box empty restores the name and renames nothing.
    focus(QEvent::FocusIn);
    EXPECT_FALSE(line_.nameEdit().isReadOnly());
    line_.nameEdit().clear();
    // Marks the text as edited, as typing would, so that leaving the box counts as an attempt to
    // save an empty name.
    line_.nameEdit().setModified(true);
    focus(QEvent::FocusOut);
    EXPECT_TRUE(line_.nameEdit().isReadOnly());
    EXPECT_EQ("Road Trip", line_.nameEdit().text().toStdString());
    EXPECT_EQ("Road Trip", find(*manager_, id)->description.name);

    // Escape drops the typed name.
    line_.beginRename();
    QTest::keyClicks(&line_.nameEdit(), "X");
    QTest::keyClick(&line_.nameEdit(), Qt::Key_Escape);
    // Ending the rename after Escape checks that the dropped "X" is not saved late.
    line_.endRename();
    EXPECT_EQ("Road Trip", line_.nameEdit().text().toStdString());
    EXPECT_EQ("Road Trip", find(*manager_, id)->description.name);

    line_.beginRename();
    // With the old name selected, typing replaces it instead of adding to it.
    line_.nameEdit().selectAll();
    QTest::keyClicks(&line_.nameEdit(), "Morning Run");
    line_.endRename();
    EXPECT_TRUE(line_.nameEdit().isReadOnly());
    EXPECT_EQ("Morning Run", find(*manager_, id)->description.name);

    // The name survives a restart.
    MVInternalPlaylistsManager restarted;
    restarted.reload();
    // The second manager loads what the first one stored, and the playlist may not be there as
    // soon as reload() returns, so the test waits for the id.
    ASSERT_TRUE(testsupport::waitFor([&] { return find(restarted, id) != nullptr; }));
    EXPECT_EQ("Morning Run", find(restarted, id)->description.name);
}

TEST_F(PlaylistStatusInfoTest, APlaylistFromElsewhereStaysReadOnly) {
    const auto created = manager_->createPlaylist("Mine");
    // The first case has a status that allows renaming but is not the user's own; the other two
    // are the user's own with a status that forbids it. Both conditions are needed.
    const struct {
        std::shared_ptr<MVUniversalPlaylist> playlist;
        int status;
    } cases[] = {
        {view(localPlaylist({{"a", localTrack("a")}}, "From a file")), 1},
        {view(created), 2},
        {view(created), 6},
    };
    for (const auto& c : cases) {
        line_.setPlaylistItem(std::make_shared<FakeItem>(c.playlist, c.status));
        EXPECT_FALSE(line_.canRename()) << c.status;
        EXPECT_FALSE(line_.renameButton().isVisible());
        // Without the pencil the name moves left from 45 to 15.
        EXPECT_EQ(15, line_.nameEdit().geometry().left());
        // For the user's own playlist this event opens the box for editing; here it must stay
        // closed.
        focus(QEvent::FocusIn);
        EXPECT_TRUE(line_.nameEdit().isReadOnly());
        focus(QEvent::FocusOut);
    }
    line_.setPlaylistItem(nullptr);
    const QImage image = kittest::render(line_, "StatusLineNoItem");
    EXPECT_EQ(Background, kittest::pixel(image, 569, 30)) << "no item, only the ground";
}

}  // namespace
