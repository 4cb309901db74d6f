/*
 * Checks the pure arithmetic that places the parts of a playlist row, the status line above the
 * tracks and the playlists page, along with the choice of check button image. Nothing is drawn and
 * no application is created: each function takes sizes and a scale and returns rectangles,
 * compared with fixed numbers. A scale of 1.0 stands for 96 DPI and 1.5 for 144. The table and
 * page tests expect many of the same numbers from live widgets, so a change here usually has to be
 * made there too.
 */
#include "music/ui/base/MVSyncCheckButton.h"
#include "music/ui/playlists/MVPlaylistRowGeometry.h"
#include "music/ui/playlists/MVPlaylistsViewLayout.h"
#include "music/ui/tracks/MVPlaylistStatusLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Rectangles as the screens give them: left, top, right, bottom (exclusive).
std::string edges(const QRect& rect) {
    // QRect::right() is left + width - 1, one less than the exclusive edge wanted here, so the
    // width is added by hand: 15 + 70 = 85.
    return std::to_string(rect.left()) + "," + std::to_string(rect.top()) + "," +
           std::to_string(rect.left() + rect.width()) + "," + std::to_string(rect.top() + rect.height());
}

TEST(PlaylistGeometryTest, RowOfTheTableAt96Dpi) {
    const QRect row(0, 0, 560, 111);
    EXPECT_EQ(111, MVPlaylistRowGeometry::rowHeight(1.0));
    EXPECT_EQ("15,20,85,90", edges(MVPlaylistRowGeometry::artwork(row, 1.0)));
    EXPECT_EQ(QPoint(95, 20), MVPlaylistRowGeometry::textOrigin(row, 1.0));
    // The button is 32 square and ends 15 pixels before the row's right edge: 560 - 15 = 545. Its
    // top is (111 - 32) / 2 = 39.5, cut to 39.
    const QRect button = MVPlaylistRowGeometry::checkButton(row, 1.0);
    EXPECT_EQ("513,39,545,71", edges(button));
    // The place depends on the status. In 2 a 16-pixel spinner stands 5 pixels left of the button,
    // at 39 + 8 = 47; in 3 it takes the button's own place; in 4 there is none.
    EXPECT_EQ("492,47,508,63", edges(MVSyncCheckButton::spinnerRect(button, 2, 1.0)));
    EXPECT_EQ("513,39,545,71", edges(MVSyncCheckButton::spinnerRect(button, 3, 1.0)));
    EXPECT_TRUE(MVSyncCheckButton::spinnerRect(button, 4, 1.0).isEmpty());
    EXPECT_EQ("15,110,545,111", edges(MVPlaylistRowGeometry::separator(row)));

    // The second row of the list, and the same row at 144 DPI.
    EXPECT_EQ("15,131,85,201", edges(MVPlaylistRowGeometry::artwork(QRect(0, 111, 560, 111), 1.0)));
    const QRect large(0, 0, 840, 166);
    // 111 * 1.5 = 166.5 is cut to 166, and the button is centred in that height: (166 - 48) / 2 =
    // 59.
    EXPECT_EQ(166, MVPlaylistRowGeometry::rowHeight(1.5));
    EXPECT_EQ("22,30,127,135", edges(MVPlaylistRowGeometry::artwork(large, 1.5)));
    EXPECT_EQ("769,59,817,107", edges(MVPlaylistRowGeometry::checkButton(large, 1.5)));
}

TEST(PlaylistGeometryTest, ArtworkCellsByImageCount) {
    const QRect art(15, 20, 70, 70);
    EXPECT_TRUE(MVPlaylistRowGeometry::artworkCells(art, 0).empty());
    // Fewer than four images make no grid: a single cell covers the whole square.
    for (int count : {1, 2, 3}) {
        ASSERT_EQ(1u, MVPlaylistRowGeometry::artworkCells(art, count).size());
        EXPECT_EQ(art, MVPlaylistRowGeometry::artworkCells(art, count).front());
    }
    // A fifth image gets no cell. The 70-pixel square splits into quarters of 35, filled left to
    // right and then down.
    const auto grid = MVPlaylistRowGeometry::artworkCells(art, 5);
    ASSERT_EQ(4u, grid.size());
    EXPECT_EQ("15,20,50,55", edges(grid[0]));
    EXPECT_EQ("50,20,85,55", edges(grid[1]));
    EXPECT_EQ("15,55,50,90", edges(grid[2]));
    EXPECT_EQ("50,55,85,90", edges(grid[3]));
}

TEST(PlaylistGeometryTest, CheckButtonImageByStatus) {
    // Status 3 has no image, as the spinner fills the button then. The values -1 and 10 show that
    // a status outside the handled ones falls back to the inactive image.
    const struct {
        int status;
        const char* image;
    } cases[] = {
        {0, "CheckButtonInactive.png"},  {1, "CheckButtonInactive.png"},
        {2, "CheckButtonWaitingAndInProg.png"}, {3, nullptr},
        {4, "CheckButtonWaitingAndInProg.png"}, {5, "CheckButtonWaitingAndInProg.png"},
        {6, "CheckButtonSynced.png"},    {7, "CheckButtonSynced.png"},
        {8, "CheckButtonSynced.png"},    {9, "CheckButtonWaitingAndInProg.png"},
        {10, "CheckButtonInactive.png"}, {-1, "CheckButtonInactive.png"},
    };
    for (const auto& c : cases) {
        // A null image is turned into "none" first, because a std::string must not be built from a
        // null pointer.
        const char* image = MVSyncCheckButton::imageName(c.status);
        EXPECT_EQ(std::string(c.image ? c.image : "none"), std::string(image ? image : "none")) << c.status;
    }
}

TEST(PlaylistGeometryTest, StatusLineFitsTheNameBetweenPencilSummaryAndNote) {
    const QRect strip(0, 0, 600, 60);
    // An internal playlist in status 1: name 200 x 28, summary 90, no note.
    MVPlaylistStatusLayout::Parts parts = MVPlaylistStatusLayout::layout(strip, 1.0, true, QSize(200, 28), 90, 0);
    EXPECT_EQ("13,15,43,45", edges(parts.pencil));
    // The box is 4 pixels wider than the name, 45 + 204 = 249, and the summary follows 11 pixels
    // later at 260.
    EXPECT_EQ("45,16,249,44", edges(parts.nameBox));
    EXPECT_EQ("260,0,350,60", edges(parts.summary));
    EXPECT_TRUE(parts.note.isEmpty());
    EXPECT_EQ("553,14,585,46", edges(parts.checkButton));

    // A 500-pixel name beside a 150-pixel note gets 450 - 90 - 137 pixels.
    parts = MVPlaylistStatusLayout::layout(strip, 1.0, true, QSize(500, 28), 90, 150);
    EXPECT_EQ(223, MVPlaylistStatusLayout::fittedNameWidth(600, 1.0, true, 500, 90, 150));
    EXPECT_EQ("45,16,272,44", edges(parts.nameBox));
    // The cut name ends at 45 + 223 + 4 = 272, so the summary starts at 283. The note starts 15
    // pixels after the summary and ends at 538, again 15 pixels before the button at 553.
    EXPECT_EQ("283,0,373,60", edges(parts.summary));
    EXPECT_EQ("388,0,538,60", edges(parts.note));

    // Without renaming the name starts 15 pixels in.
    parts = MVPlaylistStatusLayout::layout(strip, 1.0, false, QSize(200, 28), 90, 0);
    EXPECT_EQ("15,16,219,44", edges(parts.nameBox));
    EXPECT_EQ("230,0,320,60", edges(parts.summary));
}

TEST(PlaylistGeometryTest, PlaylistsPageAt580By330) {
    // The heights add up to the page: the table fills 83 to 330, and the panel for no playlists
    // takes everything under the top separator, 34 to 330.
    const MVPlaylistsViewLayout::Page page = MVPlaylistsViewLayout::page(580, 330, 1.0);
    EXPECT_EQ(QRect(0, 33, 580, 1), page.topSeparator);
    EXPECT_EQ(QRect(15, 3, 81, 29), page.title);
    EXPECT_EQ(QRect(544, 6, 21, 21), page.refreshButton);
    EXPECT_EQ(QRect(522, 8, 17, 17), page.spinner);
    EXPECT_EQ(QRect(8, 34, 580, 48), page.createButton);
    EXPECT_EQ(QRect(0, 82, 580, 1), page.lowerSeparator);
    EXPECT_EQ(QRect(0, 83, 580, 247), page.table);
    EXPECT_EQ(QRect(0, 34, 580, 296), page.noPlaylistsPanel);

    // The panel is laid out in its own coordinates, with the height the page gave it, 296. Header
    // and button are centred: (580 - 133) / 2 = 223.5, cut to 223.
    const MVPlaylistsViewLayout::NoPlaylistsPanel panel = MVPlaylistsViewLayout::noPlaylistsPanel(580, 296, 1.0);
    EXPECT_EQ(QRect(223, 0, 133, 106), panel.header);
    EXPECT_EQ(QRect(0, 116, 580, 26), panel.title);
    EXPECT_EQ(QRect(0, 150, 580, 77), panel.text);
    EXPECT_EQ(QRect(223, 248, 133, 36), panel.button);
}

}  // namespace
