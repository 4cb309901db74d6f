/*
 * Tests the animated spinner from decoding to drawing. A small GIF built in memory checks the
 * frame delays and their conversion to timer intervals, and a loaded animation is then stepped,
 * stopped, restarted and rendered. The indicator runs on a ManualClock, so each advance decides
 * exactly which frame is due, and the recorded timer starts show whether a call started another
 * timer.
 */
#include "music/ui/kit/MVProgressIndicator.h"
#include "platform/ui/ScreenMetrics.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MusicKitTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace kittest;
using namespace std::chrono_literals;
using testsupport::ManualClock;

namespace {

class ProgressIndicatorTest : public testing::Test {
protected:
    static void SetUpTestSuite() { application(); }
    ManualClock clock_;
};

// A 1 x 1 GIF of three frames whose delays are 3, 0 and 12 hundredths.
QByteArray threeFrameGif() {
    QByteArray gif("GIF89a", 6);
    // The lengths are passed explicitly because the data contains zero bytes, at which a plain C
    // string would end.
    gif.append("\x01\x00\x01\x00\x80\x00\x00", 7);
    gif.append("\x00\x00\x00\xff\xff\xff", 6);
    for (int delay : {3, 0, 12}) {
        gif.append("\x21\xf9\x04\x00", 4);
        // Only one byte is written for the delay, so a value above 255 would be cut.
        gif.append(static_cast<char>(delay));
        gif.append("\x00\x00\x00", 3);
        gif.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        gif.append("\x02\x02\x44\x01\x00", 5);
    }
    gif.append("\x3b", 1);
    return gif;
}

TEST(MVProgressIndicatorFramesTest, FramesAndTheirDelays) {
    const MVProgressIndicator::Animation animation = MVProgressIndicator::readAnimation(threeFrameGif());
    EXPECT_EQ(3u, animation.frames.size());
    // The decoder itself reads a delay of 0 as a tenth of a second.
    EXPECT_EQ((std::vector<int>{3, 10, 12}), animation.delays);
    EXPECT_TRUE(MVProgressIndicator::readAnimation(QByteArray("not a gif")).frames.empty());

    // Delays are in hundredths of a second and intervals in milliseconds, so 3 becomes 30. Zero
    // and negative delays are raised to 10.
    EXPECT_EQ(30u, MVProgressIndicator::frameInterval(3));
    EXPECT_EQ(120u, MVProgressIndicator::frameInterval(12));
    EXPECT_EQ(10u, MVProgressIndicator::frameInterval(0)) << "a 0 delay waits the shortest timer, never spins";
    EXPECT_EQ(10u, MVProgressIndicator::frameInterval(-4));
}

TEST_F(ProgressIndicatorTest, AnimatesFrameByFrameAndResumesAtTheNextFrame) {
    MVProgressIndicator indicator(clock_);
    ASSERT_TRUE(indicator.loadAnimation("Spinner.gif"));
    const int frames = indicator.frameCount();
    ASSERT_GT(frames, 2);

    indicator.startAnimating();
    EXPECT_TRUE(indicator.isAnimating());
    EXPECT_EQ(0, indicator.shownFrame());
    ASSERT_EQ(1u, clock_.timerStarts().size());
    EXPECT_EQ(80u, clock_.timerStarts()[0]) << "the frame's own delay";

    // A second running timer would advance the frames twice as fast, so the count of starts has to
    // stay at one.
    indicator.startAnimating();
    EXPECT_EQ(1u, clock_.timerStarts().size()) << "starting again while animating does nothing";

    clock_.advance(80ms);
    EXPECT_EQ(1, indicator.shownFrame());
    clock_.advance(80ms);
    EXPECT_EQ(2, indicator.shownFrame());

    indicator.stopAnimating();
    EXPECT_FALSE(indicator.isAnimating());
    EXPECT_EQ(0, clock_.activeTimerCount());
    // A timer left over from before the stop would move the frame during this second.
    clock_.advance(1000ms);
    EXPECT_EQ(2, indicator.shownFrame());
    indicator.startAnimating();
    EXPECT_EQ(3, indicator.shownFrame()) << "resumes at the next frame";

    // Around the end it wraps to the first frame, never past the last.
    for (int i = 0; i < frames; ++i) {
        clock_.advance(80ms);
        EXPECT_GE(indicator.shownFrame(), 0);
        EXPECT_LT(indicator.shownFrame(), frames);
    }
    EXPECT_EQ(3, indicator.shownFrame());
}

TEST_F(ProgressIndicatorTest, WithoutFramesNothingAnimates) {
    MVProgressIndicator indicator(clock_);
    indicator.resize(20, 20);
    indicator.startAnimating();
    EXPECT_FALSE(indicator.isAnimating());

    ASSERT_TRUE(indicator.loadAnimation("Spinner.gif"));
    indicator.startAnimating();
    // A failed load drops the earlier animation and its timer as well, even though the indicator
    // was running when it was called.
    EXPECT_FALSE(indicator.loadAnimation("Missing.gif"));
    EXPECT_FALSE(indicator.isAnimating()) << "a failed load leaves no image to show";
    EXPECT_EQ(0, indicator.frameCount());
    indicator.startAnimating();
    EXPECT_FALSE(indicator.isAnimating());
    EXPECT_EQ(0, clock_.activeTimerCount());
    clock_.advance(1000ms);
    // Painting has to work with no frame to draw; there is no pixel to check.
    render(indicator);
}

TEST_F(ProgressIndicatorTest, DrawsTheFrameScaledOverItsBackground) {
    for (int dpi : {96, 144}) {
        ScopedDpi screen(dpi);
        const int side = static_cast<int>(19 * platform::ui::getScreenScale());
        MVProgressIndicator indicator(clock_);
        indicator.resize(side, side);
        // This colour is ARGB, with the alpha in the top byte, unlike the colour reference that
        // MVButton takes for its background.
        indicator.backgroundColor = 0xFFFDEBF0;
        ASSERT_TRUE(indicator.loadAnimation("Spinner.gif"));
        indicator.startAnimating();
        // Three delays of 80 ms, which lead from frame 0 to frame 3.
        clock_.advance(240ms);
        const QImage image = render(indicator, "MVProgressIndicator_" + std::to_string(dpi));
        int turquoise = 0;
        // The ground has less blue than red, so only the dots can pass the margin of 40, including
        // those blended by scaling.
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                turquoise += qBlue(image.pixel(x, y)) > qRed(image.pixel(x, y)) + 40 ? 1 : 0;
        EXPECT_GT(turquoise, 0) << "the spinner's dots";
        EXPECT_EQ(0xFFFDEBF0, image.pixel(0, 0)) << "the ground shows around the dots";
        EXPECT_EQ(3, indicator.shownFrame());
    }
}

}  // namespace
