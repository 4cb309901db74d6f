/*
 * Runs the playlists table as a live widget at 96 DPI and checks what it shows, where its buttons
 * and spinner lie and what clicks do. A fake snapshot goes in through setInfo, painting the
 * viewport follows, and the results are read from the table's accessors, its callback, the
 * settings or the painted pixels. Rows are 111 pixels high, so expected positions are a row's
 * index times 111 plus an offset inside the row. The last two tests call the row painter directly
 * on an image, without a table.
 */
#include "music/ui/playlists/MVPlaylistsTable.h"

#include "music/library/MVArtworksProvider.h"
#include "music/library/MVInternalPlaylistsManager.h"
#include "music/ui/playlists/MVPlaylistRowPainter.h"
#include "settings/MVMusicSettings.h"
#include "settings/RegionalSettings.h"
#include "uikit/MVFontHelper.h"
#include "tests/music/ui/ScreenFakes.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MusicKitTestSupport.h"

#include <QtCore/QPointer>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>

using namespace modeltest;
using namespace screentest;

namespace {

// Builds a local playlist whose tracks are named after it, "Road Trip0" and "Road Trip1", so that
// paths within one playlist do not repeat.
std::shared_ptr<MVUniversalPlaylist> playlistNamed(const std::string& name, int tracks = 2) {
    Music::LocalPlaylist::Builder builder;
    builder.playlist()->description.identity = identity(name);
    builder.playlist()->description.name = name;
    for (int i = 0; i < tracks; ++i) {
        const std::string path = name + std::to_string(i);
        builder.content()->addItem(path, localTrack(path));
    }
    return view(builder.build());
}

// Rows in statuses 1, 4, 2 (the running sync's), 6 and 8.
std::shared_ptr<FakeSnapshot> scriptedSnapshot() {
    auto snapshot = std::make_shared<FakeSnapshot>();
    snapshot->rows = {{playlistNamed("Road Trip"), 1, 0},
                      {playlistNamed("Queued", 1), 4, 0},
                      {playlistNamed("Uploading", 3), 2, 0},
                      {playlistNamed("On the Watch"), 6, 2},
                      {playlistNamed("Incomplete"), 8, 1}};
    // The identity of the running operation has to name one of the rows; the table puts the sync
    // spinner on that row.
    snapshot->operationIdentity = snapshot->rows[2].playlist->identity();
    return snapshot;
}

// Member order matters. The application must exist before a widget is made, and the table comes
// last because it is given the clock, artworks, manager and settings declared above it; it is then
// also destroyed before them.
class PlaylistsTableTest : public testing::Test {
protected:
    PlaylistsTableTest() {
        // Set before the table is shown, as the tests compare texts and measure widths in one
        // fixed language.
        RegionalSettings::setThreadUILanguage(1033);
        table_.resize(560, 330);
        table_.show();
    }

    // Paints the viewport and not the whole widget, so pixel positions in the image are the same
    // coordinates that itemRect and the mouse clicks use.
    QImage render(const std::string& name) { return kittest::render(*table_.viewport(), name); }

    QApplication& application_ = kittest::application();
    kittest::ScopedDpi dpi_{96};
    MVMusicSettings settings_;
    std::shared_ptr<MVInternalPlaylistsManager> manager_ = std::make_shared<MVInternalPlaylistsManager>();
    MVArtworksProvider artworks_;
    testsupport::ManualClock clock_;
    MVPlaylistsTable table_{clock_, &artworks_, manager_, settings_};
};

TEST_F(PlaylistsTableTest, RowsFollowTheSnapshotWithTheirButtonsAndTheSyncSpinner) {
    const auto snapshot = scriptedSnapshot();
    table_.setInfo(snapshot);
    const QImage image = render("PlaylistsTable");

    EXPECT_EQ(5, table_.count());
    EXPECT_EQ(QRect(0, 0, 560, 111), table_.itemRect(0));
    EXPECT_EQ(QRect(513, 39, 32, 32), table_.recordedCheckButton(snapshot->rows[0].playlist->identity()));
    // The second row starts at 111, so its button is at 111 + 39 = 150.
    EXPECT_EQ(QRect(513, 150, 32, 32), table_.recordedCheckButton(snapshot->rows[1].playlist->identity()));
    // Followed by a guard: a new spinner may take the freed one's address.
    const QPointer<MVProgressIndicator> spinner = table_.syncIndicator();
    ASSERT_NE(nullptr, spinner);
    EXPECT_EQ("PlaylistIndicator", spinner->objectName().toStdString());
    EXPECT_TRUE(spinner->isVisible());
    // The running row is the third: it starts at 222, and the spinner stands 47 pixels into it,
    // left of the button.
    EXPECT_EQ(QRect(492, 222 + 47, 16, 16), spinner->geometry());
    // The synced image fills its button; the separator runs under the row.
    EXPECT_EQ(qRgb(0xC1, 0xC1, 0xC1), kittest::pixel(image, 100, 110));
    // Same line as the separator, but at x = 5, before its start at 15, so the white background
    // must show.
    EXPECT_EQ(qRgb(0xFF, 0xFF, 0xFF), kittest::pixel(image, 5, 110));

    // When the sync moves on, the old spinner goes and a new one turns on
    // the new playlist's row.
    auto next = std::make_shared<FakeSnapshot>(*snapshot);
    // The changes go to a copy, so the first snapshot keeps its values. The copy shares the
    // playlists, so their identities still match.
    next->rows[2].status = 6;
    next->rows[0].status = 2;
    next->operationIdentity = next->rows[0].playlist->identity();
    table_.setInfo(next);
    render("PlaylistsTableNextOperation");
    ASSERT_NE(nullptr, table_.syncIndicator());
    EXPECT_TRUE(spinner.isNull());
    EXPECT_EQ(QRect(492, 47, 16, 16), table_.syncIndicator()->geometry());

    // The first row stays in status 2 and only the operation's identity is cleared. The spinner
    // must go all the same, so it follows the identity and not the status.
    next->operationIdentity.clear();
    table_.setInfo(std::make_shared<FakeSnapshot>(*next));
    EXPECT_EQ(nullptr, table_.syncIndicator());
}

TEST_F(PlaylistsTableTest, ANewSnapshotKeepsTheTopRow) {
    auto snapshot = scriptedSnapshot();
    table_.setInfo(snapshot);
    // Five rows are 555 pixels high in a view of 330, which leaves 225 to scroll. The third row's
    // start at 222 is just within reach; with fewer rows it could not be at the top.
    table_.setTopIndex(2);
    EXPECT_EQ(2, table_.topIndex());
    // This snapshot is built anew, with new playlist objects, so the position cannot depend on
    // getting the same objects back.
    table_.setInfo(scriptedSnapshot());
    EXPECT_EQ(2, table_.topIndex()) << "same count";
    auto longer = scriptedSnapshot();
    longer->rows.push_back({playlistNamed("Zebra"), 1, 0});
    table_.setInfo(longer);
    EXPECT_EQ(6, table_.count());
    EXPECT_EQ(2, table_.topIndex()) << "another count";
    // Two rows of 111 lie above the view, hence -222.
    EXPECT_EQ(QRect(0, -222, 560, 111), table_.itemRect(0));
    render("PlaylistsTableScrolled");
}

TEST_F(PlaylistsTableTest, ClicksToggleOnTheButtonAndSelectBesideIt) {
    auto snapshot = std::make_shared<FakeSnapshot>();
    // Status 3 comes first so that the button of a row without an action is under the click at
    // (529, 55), the middle of 513 to 545 and 39 to 71.
    snapshot->rows = {{playlistNamed("Deleting"), 3, 0}, {playlistNamed("Mine"), 1, 0}};
    table_.setInfo(snapshot);
    render("PlaylistsTableDeleting");
    std::vector<int> selected;
    table_.selectionChanged = [&](int row) { selected.push_back(row); };

    // Status 3 has no action: the click does nothing and selects nothing.
    QTest::mouseClick(table_.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(529, 55));
    EXPECT_TRUE(selected.empty());
    // A click that did nothing must not use up the hint either.
    EXPECT_FALSE(settings_.playlistsHintShown);

    QTest::mouseClick(table_.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 55));
    EXPECT_EQ(std::vector<int>{0}, selected);
    EXPECT_EQ(0, table_.currentSelection());

    // Nothing below the rows.
    QTest::mouseClick(table_.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    // Two rows end at 222, so y = 300 hits empty space. The list still holds the one earlier
    // selection, which also rules out a repeated notice.
    EXPECT_EQ(std::vector<int>{0}, selected);
}

TEST_F(PlaylistsTableTest, TheHintPointsAtTheFirstButtonUntilDismissedForGood) {
    auto snapshot = std::make_shared<FakeSnapshot>();
    snapshot->rows = {{playlistNamed("Nothing"), 0, 0}, {playlistNamed("Mine"), 1, 0}};
    table_.setInfo(snapshot);
    table_.setWatchName("W1");
    render("PlaylistsTableHint");

    // The row in status 0 is passed over; the balloon covers the upper part
    // of the next button.
    EXPECT_EQ(QRect(513, 150, 32, 20), table_.hintRect());
    ASSERT_NE(nullptr, table_.hintTooltip().currentTool());
    EXPECT_TRUE(table_.hintTooltip().isVisible());
    EXPECT_EQ("Check/uncheck playlists to\n transfer to W1. Sync will\n begin automatically.",
              table_.hintTooltip().secondaryText(MVPlaylistsTable::HintTool).toStdString());
    kittest::render(table_.hintTooltip(), "PlaylistsTableHintBalloon");

    // Calls the close handler directly, as the balloon would when its close button is clicked.
    table_.tooltipCloseClicked(&table_.hintTooltip());
    EXPECT_FALSE(table_.hintTooltip().isVisible());
    EXPECT_TRUE(settings_.playlistsHintShown);
    // Read through new settings objects, since the table's own would show the flag even if it had
    // never been stored.
    uint32_t stored = 0;
    EXPECT_TRUE(MVMusicSettings().readDword("IsPlaylistsHintShown", stored));
    EXPECT_EQ(1u, stored);
    EXPECT_TRUE(MVMusicSettings().playlistsHintShown) << "never again after a restart";

    // These rows include some in status 1, which would qualify for a hint, so only the stored flag
    // can be what keeps the balloon away.
    table_.setInfo(scriptedSnapshot());
    render("PlaylistsTableNoHint");
    EXPECT_FALSE(table_.hintTooltip().isVisible());
}

TEST_F(PlaylistsTableTest, ATickRunsTheActionAndDismissesTheHint) {
    auto snapshot = std::make_shared<FakeSnapshot>();
    snapshot->rows = {{playlistNamed("Mine"), 1, 0}};
    table_.setInfo(snapshot);
    render("PlaylistsTableBeforeTick");
    // The snapshot makes a new item per call; count the actions through a
    // snapshot whose item the test holds.
    struct CountingSnapshot : FakeSnapshot {
        // Returns the held item whatever identity is asked for, which is enough as there is only
        // one row.
        std::shared_ptr<MVShownPlaylistItem> itemForIdentity(const std::string&) const override { return item; }
        std::shared_ptr<FakeItem> item;
    };
    auto counting = std::make_shared<CountingSnapshot>();
    counting->rows = snapshot->rows;
    counting->item = std::make_shared<FakeItem>(snapshot->rows[0].playlist, 1);
    table_.setInfo(counting);
    QTest::mouseClick(table_.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(529, 55));
    // Exactly one: a press and release on the button must not run the action twice.
    EXPECT_EQ(1, *counting->item->toggles);
    EXPECT_TRUE(settings_.playlistsHintShown);
}

TEST(PlaylistRowPainterTest, ArtIsThePlaceholderOneImageOrAGridOfFour) {
    kittest::application();
    auto solid = [](QColor colour) {
        auto* image = new QImage(20, 20, QImage::Format_ARGB32);
        image->fill(colour);
        return CGdiPlusBitmap(image);
    };
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::black};
    // With two images the first fills the square, so both corners are red. With five the grid's
    // last quarter is the fourth image, yellow, and the black fifth is not drawn.
    const struct {
        int images;
        QRgb topLeft;
        QRgb bottomRight;
    } cases[] = {
        {0, QColor(Qt::gray).rgb(), QColor(Qt::gray).rgb()},
        {2, QColor(Qt::red).rgb(), QColor(Qt::red).rgb()},
        {5, QColor(Qt::red).rgb(), QColor(Qt::yellow).rgb()},
    };
    for (const auto& c : cases) {
        MVPlaylistRowPainter::Row row;
        row.playlist = playlistNamed("Art");
        row.placeholder = solid(Qt::gray);
        for (int i = 0; i < c.images; ++i)
            row.images.push_back(solid(colours[i]));
        QImage canvas(560, 111, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        MVPlaylistRowPainter::draw(painter, QRect(0, 0, 560, 111), row, 1.0);
        // Painting has to be finished before the canvas is read.
        painter.end();
        // The art covers 15 to 85 across and 20 to 90 down, split at 50 and 55. These two points
        // fall in the first and the last quarter.
        EXPECT_EQ(c.topLeft, canvas.pixel(20, 25)) << c.images;
        EXPECT_EQ(c.bottomRight, canvas.pixel(80, 85)) << c.images;
        EXPECT_EQ(QColor(Qt::white).rgb(), canvas.pixel(10, 55)) << "outside the art";
    }
}

// A row that waits for a folder on the watch that could not be read shows
// what it waits for in its note's place, in the note's colour; any other
// row shows its note.
TEST(PlaylistRowPainterTest, TheNoteLineSaysWhatTheRowWaitsFor) {
    kittest::application();
    kittest::ScopedDpi dpi{96};
    RegionalSettings::setThreadUILanguage(1033);
    // The same font as the note line's, needed to predict how wide the expected text is.
    const QFont small = MVFontHelper::instance().font(MVFontHelper::Regular, false, 15);
    const struct {
        const char* name;
        int note;
        const char* unreadNote;
        const char* shown;
    } cases[] = {
        {"waits", 1, "Waiting: the watch refused to list /personal/f3",
         "Waiting: the watch refused to list /personal/f3"},
        {"removal waits", 0, "Removal waits: could not reach /personal/f3",
         "Removal waits: could not reach /personal/f3"},
        {"waits for nothing", 1, "", "Not found on this computer"},
    };
    // The text cannot be read back from pixels, so each case finds the right end of the coloured
    // ink and compares it with the measured width of the text that should be there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MVPlaylistRowPainter::Row row;
        row.playlist = playlistNamed("Tones");
        auto item = std::make_shared<FakeItem>(row.playlist, MVPlaylistSyncStatusQueuedForRemoval, c.note);
        item->unreadNote = c.unreadNote;
        row.item = item;
        QImage canvas(560, 111, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        MVPlaylistRowPainter::draw(painter, QRect(0, 0, 560, 111), row, 1.0);
        painter.end();
        // The note's purple, blended with the white: neither the name's
        // grey nor the song count's teal.
        int right = -1;
        for (int y = 0; y < canvas.height(); ++y) {
            // From the text's left edge at 95 to short of the check button at 513, so neither the
            // art nor the button is counted.
            for (int x = 95; x < 500; ++x) {
                const QColor colour = canvas.pixelColor(x, y);
                // Grey has equal channels and teal has less red than green, so neither passes. The
                // margin of 40 also drops the faintest blended edge pixels.
                if (colour.blue() - colour.green() > 40 && colour.red() > colour.green())
                    right = std::max(right, x);
            }
        }
        const int width = QFontMetrics(small).horizontalAdvance(QString::fromUtf8(c.shown));
        // The 4 pixels allow for the last letter's side space and its blended edge. If no such
        // colour was found, right is still -1 and the check fails.
        EXPECT_NEAR(95 + width, right, 4);
    }
}

}  // namespace
