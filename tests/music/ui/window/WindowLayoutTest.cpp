/*
 * Checks the window's layout as plain arithmetic: sizes, scale and the error strip's state go in,
 * and rectangles are compared with values written out by hand. One test covers the whole window at
 * two scales with and without the strip, the other the lower limit of the title's left edge. No
 * widget is created.
 */
#include "music/ui/window/MVMusicWindowLayout.h"

#include <gtest/gtest.h>

namespace {

// The parts of a 650 x 413 window at 96 DPI and of a 975 x 620 window at
// 144 DPI, with and without the error strip.
TEST(WindowLayoutTest, PartsAt96And144Dpi) {
    struct Case {
        MVMusicWindowLayout::Input input;
        MVMusicWindowLayout expected;
    };
    // Title centred: (650 - 100) / 2 = 275. The sides keep 15 pixels, so the bar is 650 - 30 = 620
    // wide and the button starts at 650 - 15 - 23 = 612.
    MVMusicWindowLayout at96;
    at96.title = QRect(275, 6, 100, 44);
    at96.back = QRect(15, 6, 80, 30);
    at96.headerButton = QRect(612, 11, 23, 20);
    at96.storageBar = QRect(15, 56, 620, 20);
    at96.status = QRect(15, 86, 140, 16);
    at96.gradient = QRect(0, 0, 650, 107);
    at96.errorPanel = QRect(0, 107, 650, 41);
    // Ends at 107 + 305 = 412, one row short of the window's height of 413.
    at96.lists = QRect(0, 107, 650, 305);
    at96.notification = QRect(0, 371, 650, 41);
    at96.overlay = at96.lists;
    // Only lists and overlay differ. The strip's rectangle is expected even while the strip is
    // hidden; once shown, its 41 rows come off the top of the lists: 107 + 41 = 148 and 305 - 41 =
    // 264.
    MVMusicWindowLayout at96WithError = at96;
    at96WithError.lists = QRect(0, 148, 650, 264);
    at96WithError.overlay = at96WithError.lists;
    MVMusicWindowLayout at144;
    // Halves do not all go the same way: the margin of 22.5 becomes 22, but the button's width of
    // 34.5 becomes 35 and the strip's height of 61.5 becomes 62. A change in rounding shows up
    // here first.
    at144.title = QRect(412, 9, 150, 66);
    at144.back = QRect(22, 9, 120, 45);
    at144.headerButton = QRect(918, 16, 35, 31);
    at144.storageBar = QRect(22, 85, 930, 31);
    at144.status = QRect(22, 130, 210, 24);
    at144.gradient = QRect(0, 0, 975, 161);
    at144.errorPanel = QRect(0, 161, 975, 62);
    at144.lists = QRect(0, 161, 975, 458);
    at144.notification = QRect(0, 558, 975, 62);
    at144.overlay = at144.lists;
    MVMusicWindowLayout at144WithError = at144;
    at144WithError.lists = QRect(0, 223, 975, 396);
    at144WithError.overlay = at144WithError.lists;
    const Case cases[] = {
        {{650, 413, 1.0, QSize(100, 44), QSize(140, 16), QSize(80, 30), false}, at96},
        {{650, 413, 1.0, QSize(100, 44), QSize(140, 16), QSize(80, 30), true}, at96WithError},
        {{975, 620, 1.5, QSize(150, 66), QSize(210, 24), QSize(120, 45), false}, at144},
        {{975, 620, 1.5, QSize(150, 66), QSize(210, 24), QSize(120, 45), true}, at144WithError},
    };
    for (const Case& c : cases) {
        const MVMusicWindowLayout found = MVMusicWindowLayout::compute(c.input);
        // Width and strip together tell the four cases apart in a failure message.
        const std::string name = std::to_string(c.input.width) + (c.input.errorPanelVisible ? " with error" : "");
        EXPECT_EQ(c.expected.title, found.title) << name;
        EXPECT_EQ(c.expected.back, found.back) << name;
        EXPECT_EQ(c.expected.headerButton, found.headerButton) << name;
        EXPECT_EQ(c.expected.storageBar, found.storageBar) << name;
        EXPECT_EQ(c.expected.status, found.status) << name;
        EXPECT_EQ(c.expected.gradient, found.gradient) << name;
        EXPECT_EQ(c.expected.errorPanel, found.errorPanel) << name;
        EXPECT_EQ(c.expected.lists, found.lists) << name;
        EXPECT_EQ(c.expected.notification, found.notification) << name;
        EXPECT_EQ(c.expected.overlay, found.overlay) << name;
    }
}

TEST(WindowLayoutTest, TheTitleNeverStartsLeftOf90) {
    MVMusicWindowLayout::Input input;
    input.width = 650;
    input.height = 413;
    input.title = QSize(600, 44);
    EXPECT_EQ(90, MVMusicWindowLayout::compute(input).title.x());
    // The exact limit: (650 - 470) / 2 = 90. The wider title before it would be centred at 25 and
    // is held at 90; two pixels less, 468, gives 91, where centring takes over.
    input.title = QSize(470, 44);
    EXPECT_EQ(90, MVMusicWindowLayout::compute(input).title.x());
    input.title = QSize(468, 44);
    EXPECT_EQ(91, MVMusicWindowLayout::compute(input).title.x());
}

}  // namespace
