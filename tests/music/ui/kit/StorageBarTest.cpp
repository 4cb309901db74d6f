/*
 * Checks the storage bar from arithmetic to pixels: byte sizes become whole-pixel entries, entries
 * become fill rectangles and tooltip tools, and a rendered bar is sampled for its colours and
 * hover behaviour. The layout tests call static MVStorageBarLayout functions on hand-built
 * segments and need no widget. The fixture tests use real widgets, so the application object is
 * made first, and a manual clock runs out the balloon's delay without real waiting. With a bar,
 * render() comes before entries or tools are read, because rendering is what brings a changed
 * layout up to date.
 */
#include "music/context/texts/MVUIColors.h"
#include "music/ui/kit/MVMusicStorageBar.h"
#include "music/ui/kit/MVStorageBarLayout.h"
#include "music/ui/kit/MVTooltipGeometry.h"
#include "platform/ui/ScreenMetrics.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MusicKitTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QtGui/QMouseEvent>

#include <set>

using namespace kittest;
using namespace std::chrono_literals;
using testsupport::ManualClock;

namespace {

using Segments = std::vector<std::unique_ptr<MVMusicDiskSpaceIndicatorSegment>>;

struct SegmentSpec {
    double first;
    double second;
    const char* title;
    uint32_t color;
};

// Builds owned segments from plain numbers. The detail text comes from the sum of both parts, so
// {100, 0} reads "100 bytes"; the tool test relies on that wording as the secondary text.
Segments segments(std::initializer_list<SegmentSpec> specs) {
    Segments result;
    for (const SegmentSpec& spec : specs) {
        auto segment = std::make_unique<MVMusicDiskSpaceIndicatorSegment>();
        segment->firstSize = spec.first;
        segment->secondSize = spec.second;
        segment->title = spec.title;
        segment->detail = QString("%1 bytes").arg(spec.first + spec.second);
        segment->color = spec.color;
        result.push_back(std::move(segment));
    }
    return result;
}

// Reduces an entry to its horizontal numbers. Comparing the doubles exactly works because the
// expected widths are whole pixels.
struct Widths {
    int left;
    double first;
    double second;
    bool operator==(const Widths& other) const {
        return left == other.left && first == other.first && second == other.second;
    }
};

std::vector<Widths> widthsOf(const std::vector<MVStorageBarLayout::Entry>& entries) {
    std::vector<Widths> result;
    for (const auto& entry : entries)
        result.push_back({entry.left, entry.firstWidth, entry.secondWidth});
    return result;
}

TEST(MVStorageBarLayoutTest, SegmentWidths) {
    struct Case {
        const char* name;
        Segments segments;
        double total;
        int width;
        std::vector<Widths> widths;
    };
    // The cases are pushed as temporaries and moved in. An initializer list for the vector would
    // have to copy the segments, which unique_ptr forbids.
    std::vector<Case> cases;
    cases.push_back({"half and half", segments({{250, 250, "a", 0}}), 1000, 200, {{0, 50, 50}}});
    // Widths go to the nearest pixel: 1 * 200 / 1000 = 0.2 gives 0, and 999 * 200 / 1000 = 199.8
    // gives 200. The sliver still keeps its entry, so list positions go on matching the segments.
    cases.push_back({"a sliver rounds to nothing", segments({{1, 0, "a", 0}, {999, 0, "b", 0}}), 1000, 200,
                     {{0, 0, 0}, {0, 200, 0}}});
    cases.push_back({"second part only", segments({{0, 500, "a", 0}}), 1000, 100, {{0, 0, 50}}});
    // An entry starts where the rounded widths before it end, so neighbours neither overlap nor
    // leave a gap. On 101 pixels, 300 of 1000 is 30.3 and becomes 30; the next entry starts there
    // and takes 10 + 10, and the empty third one still has its place at 50.
    cases.push_back({"edge to edge", segments({{300, 0, "a", 0}, {100, 100, "b", 0}, {0, 0, "c", 0}}), 1000, 101,
                     {{0, 30, 0}, {30, 10, 10}, {50, 0, 0}}});
    // Sizes that exceed the total are neither clipped nor rescaled: the second entry runs from 80
    // to 120 on a bar of 100 pixels.
    cases.push_back({"beyond the end", segments({{800, 0, "a", 0}, {400, 0, "b", 0}}), 1000, 100,
                     {{0, 80, 0}, {80, 40, 0}}});
    // A zero total or width gives an empty list, not a list of zero-width entries, so entries
    // can't be indexed by segment without checking.
    cases.push_back({"no total yet", segments({{250, 250, "a", 0}}), 0, 200, {}});
    cases.push_back({"no width", segments({{250, 250, "a", 0}}), 1000, 0, {}});
    cases.push_back({"no segments", Segments(), 1000, 200, {}});
    for (const Case& c : cases) {
        const auto entries = MVStorageBarLayout::layout(c.segments, c.total, QRect(0, 0, c.width, 14));
        EXPECT_TRUE(c.widths == widthsOf(entries)) << c.name;
        for (const auto& entry : entries) {
            EXPECT_EQ(0, entry.top);
            EXPECT_EQ(14, entry.height);
        }
    }
}

// Fills come in painting order: an entry's parts from left to right, then the separator towards
// the entry before it. The separator overlaps pixels already filled, so painting it earlier would
// let the entry cover it.
TEST(MVStorageBarLayoutTest, SeparatorsCutGapsBetweenWideEntries) {
    const uint32_t a = 0x0000FF;
    const uint32_t b = 0x00FF00;
    const uint32_t track = MVStorageBarLayout::trackColor();
    const uint32_t grey = MVStorageBarLayout::secondPartColor();
    struct Case {
        const char* name;
        Segments segments;
        std::vector<MVStorageBarLayout::Fill> fills;
    };
    std::vector<Case> cases;
    // The entries meet at x = 50, and the separator takes pixel 49 from the left one and pixel 50
    // from the right one. It has the track's colour, so it looks like a gap.
    cases.push_back({"two wide entries: two pixels",
                     segments({{50, 0, "a", a}, {30, 20, "b", b}}),
                     {{QRect(0, 0, 50, 10), a},
                      {QRect(50, 0, 30, 10), b},
                      {QRect(80, 0, 20, 10), grey},
                      {QRect(49, 0, 2, 10), track}}});
    // Entry b covers pixels 50 to 52. The separator before it takes pixel 49 from a, and the one
    // after it takes pixel 52 from b, so b keeps two of its three pixels and c keeps all 40.
    cases.push_back({"a narrow entry gets one pixel",
                     segments({{50, 0, "a", a}, {3, 0, "b", b}, {40, 0, "c", a}}),
                     {{QRect(0, 0, 50, 10), a},
                      {QRect(50, 0, 3, 10), b},
                      {QRect(49, 0, 1, 10), track},
                      {QRect(53, 0, 40, 10), a},
                      {QRect(52, 0, 1, 10), track}}});
    cases.push_back({"beside a one-pixel entry only the wide one gives up a pixel",
                     segments({{50, 0, "a", a}, {1, 0, "b", b}}),
                     {{QRect(0, 0, 50, 10), a}, {QRect(50, 0, 1, 10), b}, {QRect(49, 0, 1, 10), track}}});
    cases.push_back({"the last entry leaves no separator", segments({{100, 0, "a", a}}), {{QRect(0, 0, 100, 10), a}}});
    for (const Case& c : cases) {
        // Total and width are both 100, so the sizes above can be read directly as pixels.
        const QRect client(0, 0, 100, 10);
        const auto fills = MVStorageBarLayout::fills(MVStorageBarLayout::layout(c.segments, 100, client), client);
        // The counts must agree before the loop, which runs over the actual fills and would read
        // past the expected ones if there were more.
        ASSERT_EQ(c.fills.size(), fills.size()) << c.name;
        for (size_t i = 0; i < fills.size(); ++i) {
            EXPECT_EQ(c.fills[i].rect, fills[i].rect) << c.name << " " << i;
            EXPECT_EQ(c.fills[i].color, fills[i].color) << c.name << " " << i;
        }
    }
}

// A set also hides duplicates, which is why the repeated update below is checked with toolCount().
std::set<unsigned> ids(const MVTooltipCtrl& tooltip) {
    const std::vector<unsigned> list = tooltip.toolIds();
    return std::set<unsigned>(list.begin(), list.end());
}

// Being a fixture member, the clock outlives the bars and tooltips that the test bodies build with
// it.
class StorageBarTest : public testing::Test {
protected:
    static void SetUpTestSuite() { application(); }
    ManualClock clock_;
};

TEST_F(StorageBarTest, ToolsFollowTheEntriesByPosition) {
    QWidget owner;
    MVTooltipCtrl tooltip(clock_, &owner);
    const QRect client(0, 0, 300, 14);

    // A tool's id is its segment's position counted from 1. A segment without a title is skipped
    // but still counted, so titles in places 1 and 3 give ids 1 and 3.
    auto first = segments({{100, 0, "Music", 1}, {100, 0, "", 2}, {100, 0, "Other", 3}});
    MVStorageBarLayout::updateTools(tooltip, &owner, MVStorageBarLayout::layout(first, 300, client));
    EXPECT_EQ((std::set<unsigned>{1, 3}), ids(tooltip)) << "an untitled segment keeps no tool, the next its position";
    EXPECT_EQ("100 bytes", tooltip.secondaryText(3));

    // A later layout neither duplicates a tool nor hangs when the list
    // shrinks below the ids present.
    MVStorageBarLayout::updateTools(tooltip, &owner, MVStorageBarLayout::layout(first, 300, client));
    EXPECT_EQ(2, tooltip.toolCount());
    // Going from ids {1, 3} to {2} adds and removes in one update: position 1 lost its title,
    // position 2 gained one and position 3 is gone.
    auto shorter = segments({{100, 0, "", 1}, {150, 0, "Free", 2}});
    MVStorageBarLayout::updateTools(tooltip, &owner, MVStorageBarLayout::layout(shorter, 300, client));
    EXPECT_EQ((std::set<unsigned>{2}), ids(tooltip));
    EXPECT_TRUE(tooltip.secondaryText(1).isEmpty()) << "a segment that lost its title keeps no stale text";
    EXPECT_TRUE(tooltip.secondaryText(3).isEmpty());
    EXPECT_EQ("150 bytes", tooltip.secondaryText(2));

    // An empty entry list, which the layout also returns for a zero total, clears the tools.
    MVStorageBarLayout::updateTools(tooltip, &owner, {});
    EXPECT_EQ(0, tooltip.toolCount());
}

TEST_F(StorageBarTest, RelaysOutOnlyWhenSomethingChanged) {
    MVMusicStorageBar bar(clock_);
    bar.resize(200, 14);
    bar.setSegments(segments({{250, 250, "Music", MVUIColors::turquoise()}}));
    bar.setTotal(1000);
    render(bar);
    EXPECT_FALSE(bar.isLayoutDirty());
    ASSERT_EQ(1u, bar.entries().size());
    bar.setTotal(1000);
    EXPECT_FALSE(bar.isLayoutDirty()) << "an equal total changes nothing";
    // A new total just marks the layout dirty; the render after it recomputes the entries: 250 *
    // 200 / 2000 = 25, and 50 once the bar is 400 wide.
    bar.setTotal(2000);
    EXPECT_TRUE(bar.isLayoutDirty());
    render(bar);
    EXPECT_EQ(25, bar.entries()[0].firstWidth);
    bar.resize(400, 14);
    render(bar);
    EXPECT_EQ(50, bar.entries()[0].firstWidth) << "a new width lays out again";

    EXPECT_EQ(14, MVMusicStorageBar::pillDiameter(14));
    EXPECT_EQ(14, MVMusicStorageBar::pillDiameter(15));
}

// The bar is 400 by 15 pixels at 96 DPI and 600 by 22 at 144, 22.5 being cut. Music fills the left
// half, a quarter for each of its parts, Other the next fifth (80 or 120 pixels), and the rest is
// track.
TEST_F(StorageBarTest, DrawsSegmentsInAPill) {
    for (int dpi : {96, 144}) {
        ScopedDpi screen(dpi);
        const double s = platform::ui::getScreenScale();
        const int width = static_cast<int>(400 * s);
        const int height = static_cast<int>(15 * s);
        MVMusicStorageBar bar(clock_);
        bar.resize(width, height);
        bar.setSegments(
            segments({{250, 250, "Music", MVUIColors::turquoise()}, {200, 0, "Other", MVUIColors::pink()}}));
        bar.setTotal(1000);
        const QImage image = render(bar, "MVMusicStorageBar_" + std::to_string(dpi));
        const int middle = height / 2;
        const int quarter = width / 4;
        EXPECT_EQ(0xFF00B0B9, image.pixel(quarter / 2, middle)) << "first part";
        EXPECT_EQ(0xFF575656, image.pixel(quarter + quarter / 2, middle)) << "second part";
        EXPECT_EQ(0xFF334C57, image.pixel(width / 2 - 1, middle)) << "the separator's left pixel";
        EXPECT_EQ(0xFF334C57, image.pixel(width / 2, middle)) << "the separator's right pixel";
        EXPECT_EQ(0xFFF03D6E, image.pixel(width / 2 + 1, middle));
        // Other ends at width / 2 + width / 5, so this is its last pixel but one, 278 at 96 DPI.
        EXPECT_EQ(0xFFF03D6E, image.pixel(width / 2 + width / 5 - 2, middle));
        EXPECT_EQ(0xFF334C57, image.pixel(width - width / 8, middle)) << "the empty track";
        EXPECT_EQ(0xFF022534, image.pixel(0, 0)) << "outside the pill";
        EXPECT_EQ(0xFF022534, image.pixel(width - 1, height - 1));
    }
}

// On 300 pixels Music covers x 0 to 149 and the untitled segment 150 to 224, so x = 40 and x = 200
// fall in different entries. hoveredEntry() counts from 0 and is -1 after leaving, while tool ids
// count from 1.
TEST_F(StorageBarTest, RestingOnASegmentShowsItsBalloonBelow) {
    MVMusicStorageBar bar(clock_);
    bar.setGeometry(50, 50, 300, 14);
    bar.setSegments(segments({{500, 0, "Music", MVUIColors::turquoise()}, {250, 0, "", MVUIColors::pink()}}));
    bar.setTotal(1000);
    render(bar);
    ASSERT_EQ(1, bar.tooltip().toolCount());

    QMouseEvent move(QEvent::MouseMove, QPointF(40, 7), bar.mapToGlobal(QPointF(40, 7)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &move);
    EXPECT_EQ(0, bar.hoveredEntry());
    clock_.advance(50ms);
    ASSERT_TRUE(bar.tooltip().isVisible());
    EXPECT_EQ(1u, bar.tooltip().currentTool()->id);
    // Music is 150 by 14, so its centre is (75, 7). A balloon placed below has its top edge, with
    // the arrow's tip, at that height.
    EXPECT_EQ(bar.mapToGlobal(QPoint(75, 7)).y(), bar.tooltip().geometry().y()) << "below the segment's centre";
    render(bar.tooltip(), "MVMusicStorageBar_tooltip");

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(40, 7), bar.mapToGlobal(QPointF(40, 7)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &press);
    EXPECT_TRUE(bar.tooltip().isVisible()) << "button presses are not relayed";

    QMouseEvent untitled(QEvent::MouseMove, QPointF(200, 7), bar.mapToGlobal(QPointF(200, 7)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &untitled);
    // The hover index follows the pointer here too, although this entry has no tool.
    EXPECT_EQ(1, bar.hoveredEntry());
    EXPECT_FALSE(bar.tooltip().isVisible()) << "an untitled segment shows nothing";

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&bar, &leave);
    EXPECT_EQ(-1, bar.hoveredEntry());
}

}  // namespace
