/*
 * Tests the tooltip balloon in two layers: the pure geometry that turns a point, text sizes,
 * margins and a scale into rectangles and outlines, and the control that decides when a balloon
 * shows and what it paints. In the control tests mouse events are relayed by hand to a tooltip
 * with two adjoining tools, a manual clock runs its timers, and the visible state is read back. A
 * tool must be registered before moves over it can show a balloon, and the clock must then be
 * advanced by the delay.
 */
#include "music/ui/kit/MVTooltipCtrl.h"
#include "music/ui/kit/MVTooltipGeometry.h"
#include "platform/ui/ScreenMetrics.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MusicKitTestSupport.h"
#include "uikit/MVFontHelper.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QtGui/QMouseEvent>
#include <QtTest/QTest>

using namespace kittest;
using namespace std::chrono_literals;
using testsupport::ManualClock;
using G = MVTooltipGeometry;

namespace {

TEST(MVTooltipGeometryTest, SizesAtTheScreenScale) {
    EXPECT_EQ(20, G::arrowWidth(1.0));
    EXPECT_EQ(10, G::arrowHeight(1.0));
    EXPECT_EQ(30, G::arrowWidth(1.5));
    EXPECT_EQ(15, G::arrowHeight(1.5));
    EXPECT_EQ(QRect(84, 7, 9, 9), G::closeBox(QRect(0, 0, 100, 60), 1.0));
    // Scaled sizes are cut, not rounded: 9 * 1.5 = 13.5 gives a 13-pixel box, and 7 * 1.5 = 10.5
    // puts its top at 10.
    EXPECT_EQ(QRect(76, 10, 13, 13), G::closeBox(QRect(0, 0, 100, 60), 1.5));

    // The default of 5 applies when all four margins are zero. One non-zero side is enough for the
    // margins to be taken as given, zeros included.
    EXPECT_EQ(QMargins(5, 5, 5, 5), G::effectiveMargins(QMargins()));
    EXPECT_EQ(QMargins(15, 5, 15, 5), G::effectiveMargins(QMargins(15, 5, 15, 5)));
    EXPECT_EQ(QMargins(0, 1, 0, 0), G::effectiveMargins(QMargins(0, 1, 0, 0)));

    // The near positions lie 18 pixels in from their edge, so NearRight is 101 - 18 = 83.
    EXPECT_EQ(50, G::arrowX(QRect(0, 0, 101, 40), G::Middle));
    EXPECT_EQ(18, G::arrowX(QRect(0, 0, 101, 40), G::NearLeft));
    EXPECT_EQ(83, G::arrowX(QRect(0, 0, 101, 40), G::NearRight));
}

// place() puts the arrow's tip on p: x is p.x less the arrow's offset within the balloon, and y is
// p.y for Below or p.y less the height for Above. With side margins of 15 the width is 130, so
// Middle gives 500 - 65 = 435, NearLeft 500 - 18 = 482 and NearRight 500 - 112 = 388.
TEST(MVTooltipGeometryTest, PlacesTheArrowOnTheToolsCentre) {
    const QPoint p(500, 300);
    const QSize bubble(100, 20);
    struct Case {
        double s;
        QMargins margins;
        int placement, alignment;
        std::optional<QSize> secondary;
        QRect placed;
    } cases[] = {
        // Zero margins count as 5: 100 + 10 wide, 20 + 10 + 10 high.
        {1.0, QMargins(), G::Above, G::Middle, std::nullopt, QRect(445, 260, 110, 40)},
        {1.0, QMargins(15, 5, 15, 5), G::Below, G::Middle, std::nullopt, QRect(435, 300, 130, 40)},
        {1.0, QMargins(15, 5, 15, 5), G::Below, G::NearLeft, std::nullopt, QRect(482, 300, 130, 40)},
        // The arrow 18 pixels left of the right edge points at the centre.
        {1.0, QMargins(15, 5, 15, 5), G::Below, G::NearRight, std::nullopt, QRect(388, 300, 130, 40)},
        {1.5, QMargins(15, 5, 15, 5), G::Above, G::Middle, std::nullopt, QRect(428, 250, 145, 50)},
        // A wider second line widens the balloon about the arrow.
        {1.0, QMargins(15, 5, 15, 5), G::Below, G::Middle, QSize(140, 16), QRect(415, 300, 170, 66)},
        {1.0, QMargins(15, 5, 15, 5), G::Above, G::NearRight, QSize(140, 16), QRect(348, 234, 170, 66)},
        {1.0, QMargins(15, 5, 15, 5), G::Below, G::NearLeft, QSize(60, 16), QRect(482, 300, 130, 66)},
        {1.5, QMargins(15, 5, 15, 5), G::Above, G::Middle, QSize(60, 13), QRect(428, 222, 145, 78)},
    };
    // Margins and arrow grow with the scale, while text sizes are taken as measured: at 1.5 the
    // balloon is 100 + 45 = 145 wide and 20 + 15 + 15 = 50 high. A second line adds its height
    // plus 10 scaled pixels, 40 + 16 + 10 = 66 or 50 + 13 + 15 = 78, and leaves the width alone
    // when it is narrower than the first.
    for (const Case& c : cases) {
        const QRect placed = G::place(p, bubble, c.margins, c.s, c.placement, c.alignment, c.secondary);
        EXPECT_EQ(c.placed, placed) << c.s << " " << c.placement << " " << c.alignment;
        if (c.alignment == G::NearRight) {
            EXPECT_EQ(p.x(), placed.x() + placed.width() - 18);
        }
    }
}

// The client rectangle includes the arrow's strip, at the bottom for Above and at the top for
// Below. Beside the arrow that strip is outside the window, so at 48 pixels down x = 60 is in and
// x = 5 is out.
TEST(MVTooltipGeometryTest, RegionIsTheBodyAndTheArrow) {
    const QRect client(0, 0, 120, 50);
    const int x = G::arrowX(client, G::Middle);
    const QRegion above = G::windowRegion(client, 1.0, G::Above, x);
    EXPECT_TRUE(above.contains(QPoint(60, 48))) << "the arrow near its tip";
    EXPECT_FALSE(above.contains(QPoint(5, 48))) << "beside the arrow";
    EXPECT_TRUE(above.contains(QPoint(60, 20)));
    EXPECT_FALSE(above.contains(QPoint(0, 0))) << "the rounded corner";

    const QRegion below = G::windowRegion(client, 1.5, G::Below, x);
    EXPECT_TRUE(below.contains(QPoint(60, 3)));
    EXPECT_FALSE(below.contains(QPoint(5, 5)));
    EXPECT_TRUE(below.contains(QPoint(60, 45)));

    const QPainterPath outline = G::outline(client, 1.0, G::Above, x);
    EXPECT_EQ(QRectF(0, 0, 118, 49), outline.boundingRect()) << "inside the right and bottom edges";
    EXPECT_EQ(QRectF(0, 0, 118, 48), G::outline(client, 1.0, G::Below, x).boundingRect());
}

// The tools cover x 0 to 99 and 100 to 199 of a 300-pixel owner, which leaves the last 100 pixels
// as a place off both. Members are destroyed in reverse order, so the tooltip goes before the
// owner and the clock it was built with.
class TooltipTest : public testing::Test {
protected:
    static void SetUpTestSuite() { application(); }

    void SetUp() override {
        owner_.setGeometry(100, 100, 300, 40);
        tooltip_ = std::make_unique<MVTooltipCtrl>(clock_, &owner_);
        tooltip_->setFont(MVFontHelper::instance().font(4, false, 15));
        tooltip_->setMargins(QMargins(15, 5, 15, 5));
        // Both short delays are 50 ms, so a first show and a change of tool wait equally long. The
        // last value is how long a balloon stays up.
        tooltip_->setDelayTimes(50, 50, 32767);
        tooltip_->placement = G::Below;
        tooltip_->addTool(&owner_, 1, QRect(0, 0, 100, 40), "Music");
        tooltip_->addTool(&owner_, 2, QRect(100, 0, 100, 40), "Free");
    }

    // Hands the move straight to the tooltip in the owner's coordinates, so the tests don't depend
    // on the owner forwarding its events.
    void move(const QPoint& point) {
        QMouseEvent event(QEvent::MouseMove, point, owner_.mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        tooltip_->relayEvent(&owner_, &event);
    }

    ManualClock clock_;
    QWidget owner_;
    std::unique_ptr<MVTooltipCtrl> tooltip_;
};

// Stopping one millisecond short, at 49 and at 32766, pins both delays exactly. currentTool() is
// null before the show and again after the pop, hence the null check before its id is read.
TEST_F(TooltipTest, ShowsAfterTheInitialDelayAndPopsAfterTheAutoPopDelay) {
    move(QPoint(30, 20));
    ASSERT_EQ(1u, clock_.timerStarts().size());
    EXPECT_EQ(50u, clock_.timerStarts()[0]);
    clock_.advance(49ms);
    EXPECT_FALSE(tooltip_->isVisible());
    EXPECT_EQ(nullptr, tooltip_->currentTool());
    clock_.advance(1ms);
    ASSERT_TRUE(tooltip_->isVisible());
    ASSERT_NE(nullptr, tooltip_->currentTool());
    EXPECT_EQ(1u, tooltip_->currentTool()->id);
    // Below the tool, its arrow on the tool's centre.
    const QRect expected = G::place(owner_.mapToGlobal(QPoint(50, 20)), tooltip_->bubbleSize(),
                                    QMargins(15, 5, 15, 5), 1.0, G::Below, G::Middle, std::nullopt);
    EXPECT_EQ(expected, tooltip_->geometry());

    move(QPoint(40, 20));
    EXPECT_TRUE(tooltip_->isVisible()) << "moving within the tool keeps it";
    // No clock time has passed since the balloon appeared, so one millisecond of the 32767 is
    // still left after this.
    clock_.advance(32766ms);
    EXPECT_TRUE(tooltip_->isVisible());
    clock_.advance(1ms);
    EXPECT_FALSE(tooltip_->isVisible());
    EXPECT_EQ(nullptr, tooltip_->currentTool());
}

TEST_F(TooltipTest, MovingToAnotherToolReshowsAndLeavingPops) {
    move(QPoint(30, 20));
    clock_.advance(50ms);
    ASSERT_TRUE(tooltip_->isVisible());
    // Entering tool 2 hides the first balloon at once and starts a new wait of 50 ms.
    move(QPoint(150, 20));
    EXPECT_FALSE(tooltip_->isVisible());
    clock_.advance(50ms);
    ASSERT_NE(nullptr, tooltip_->currentTool());
    EXPECT_EQ(2u, tooltip_->currentTool()->id);

    move(QPoint(250, 20));
    EXPECT_FALSE(tooltip_->isVisible()) << "off every tool";
    // This starts a wait for tool 1 that Leave interrupts. Advancing 1000 ms, far more than the
    // delay, would expose a timer left running.
    move(QPoint(30, 20));
    QEvent leave(QEvent::Leave);
    tooltip_->relayEvent(&owner_, &leave);
    clock_.advance(1000ms);
    EXPECT_FALSE(tooltip_->isVisible()) << "leaving cancels the pending balloon";

    tooltip_->delTool(&owner_, 1);
    move(QPoint(30, 20));
    // With tool 1 removed, the point belongs to no tool and starts no timer. Zero also means that
    // the steps before left none behind.
    EXPECT_EQ(0, clock_.activeTimerCount());
}

// A non-empty text needs an existing tool; otherwise the call returns false and stores nothing. An
// empty text means removal and succeeds even for an unknown id.
TEST_F(TooltipTest, SecondaryTextOnlyForExistingTools) {
    EXPECT_FALSE(tooltip_->setSecondaryText(&owner_, 7, "5.2 GB"));
    EXPECT_TRUE(tooltip_->secondaryText(7).isEmpty());
    EXPECT_TRUE(tooltip_->setSecondaryText(nullptr, 1, "5.2 GB")) << "the parent's tools without an owner";
    EXPECT_EQ("5.2 GB", tooltip_->secondaryText(1));
    EXPECT_TRUE(tooltip_->setSecondaryText(&owner_, 1, ""));
    EXPECT_TRUE(tooltip_->secondaryText(1).isEmpty());
    EXPECT_TRUE(tooltip_->setSecondaryText(&owner_, 7, "")) << "removing is always allowed";
}

class RecordingTooltipDelegate : public MVTooltipCtrlDelegate {
public:
    void tooltipCloseClicked(MVTooltipCtrl* tooltip) override { closed = tooltip; }
    MVTooltipCtrl* closed = nullptr;
};

// One tooltip serves all combinations of DPI and placement, so a round begins with pop() to end
// any earlier balloon, and sets the fonts again because their pixel sizes depend on the scale.
TEST_F(TooltipTest, DrawsTheBalloonAndClosesFromItsCloseBox) {
    for (int dpi : {96, 144}) {
        ScopedDpi screen(dpi);
        const double s = platform::ui::getScreenScale();
        for (int placement : {G::Above, G::Below}) {
            tooltip_->pop();
            tooltip_->setFont(MVFontHelper::instance().font(4, false, 15 * s));
            tooltip_->secondaryFont = MVFontHelper::instance().font(1, false, 13 * s);
            tooltip_->setTipColors(0xFFFFFF, 0);
            tooltip_->placement = placement;
            tooltip_->closeBox = true;
            ASSERT_TRUE(tooltip_->setSecondaryText(&owner_, 1, "1.2 GB of 4 GB"));
            move(QPoint(30, 20));
            clock_.advance(50ms);
            ASSERT_TRUE(tooltip_->isVisible());
            const QImage image =
                render(*tooltip_, "MVTooltipCtrl_" + std::to_string(placement) + "_" + std::to_string(dpi));
            const QRect client = tooltip_->rect();
            const QRect box = G::closeBox(client, s);
            // On the white ground, a pixel in the box with red below 128 counts as part of the
            // mark.
            bool closeMark = false;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    closeMark = closeMark || qRed(image.pixel(x, y)) < 128;
            EXPECT_TRUE(closeMark) << "the close box is drawn";
            // The arrow's strip is 10 scaled pixels high, so for Below the body's edge is at row
            // 10 or 15. The sampled column is 30 scaled pixels from the arrow's middle, well
            // beyond its half-width of 10, where the outline runs straight.
            const int arrowX = G::arrowX(client, G::Middle);
            const int bodyEdgeY =
                placement == G::Below ? static_cast<int>(10 * s) : client.height() - 2 - static_cast<int>(10 * s);
            const QRgb edge = image.pixel(arrowX - static_cast<int>(30 * s), bodyEdgeY);
            EXPECT_LT(qRed(edge), 250) << "the outline along the arrow's side of the body";
            // The column at 6 scaled pixels lies within the left margin of 15, so no text covers
            // the sampled pixel.
            const int bodyMiddle = placement == G::Below ? (static_cast<int>(10 * s) + client.height()) / 2
                                                         : (client.height() - static_cast<int>(10 * s)) / 2;
            EXPECT_EQ(0xFFFFFFFFu, image.pixel(static_cast<int>(6 * s), bodyMiddle)) << "white ground";

            RecordingTooltipDelegate delegate;
            tooltip_->delegate = &delegate;
            QTest::mouseClick(tooltip_.get(), Qt::LeftButton, {}, QPoint(5, client.height() / 2));
            EXPECT_TRUE(tooltip_->isVisible()) << "a click beside the close box changes nothing";
            QTest::mouseClick(tooltip_.get(), Qt::LeftButton, {}, box.center());
            EXPECT_FALSE(tooltip_->isVisible());
            EXPECT_EQ(tooltip_.get(), delegate.closed);
            // The delegate lives for one round, so it is unset here; the tooltip would otherwise
            // carry a dangling pointer into the next.
            tooltip_->delegate = nullptr;
        }
    }
}

}  // namespace
