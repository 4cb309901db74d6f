/*
 * Tests the kit's buttons on two levels. Static rules that choose an image, a fill colour or a
 * text origin run through tables of inputs and need no widget. The fixture's tests build real
 * buttons, render them to images and compare single pixels. The rendering tests repeat at 96 and
 * 144 dpi, with a ScopedDpi in place before any size is computed or widget built, because sizes
 * and fonts are multiplied by the screen scale.
 */
#include "music/ui/kit/MVButton.h"
#include "music/ui/kit/MVRoundedButton.h"
#include "music/ui/kit/MVViewUtils.h"
#include "platform/ui/ScreenMetrics.h"
#include "tests/support/MusicKitTestSupport.h"
#include "uikit/MVFontHelper.h"

#include <gtest/gtest.h>

#include <QtGui/QFontMetrics>

using namespace kittest;

namespace {

class ButtonsTest : public testing::Test {
protected:
    // Runs once before the suite's first test, since Qt needs its application object before any
    // widget is constructed.
    static void SetUpTestSuite() { application(); }
};

TEST(MVButtonTest, ImageByState) {
    using B = MVButton;
    // The three flags say which optional images exist. A state whose image is absent falls through
    // to the next choice: selected with focus gives Pressed if there is one and Focused if not,
    // while focus alone without a focused image ends at Normal.
    struct Case {
        unsigned state;
        bool pressed, focused, disabled;
        B::Image image;
    } cases[] = {
        {B::StateSelected | B::StateFocus, true, true, true, B::Pressed},
        {B::StateChecked, true, false, false, B::Pressed},
        {B::StateSelected | B::StateFocus, false, true, false, B::Focused},
        {B::StateFocus, false, false, true, B::Normal},
        {B::StateFocus | B::StateDisabled, false, false, true, B::Disabled},
        {B::StateDisabled, true, true, false, B::Normal},
        {0, true, true, true, B::Normal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.image, B::imageForState(c.state, c.pressed, c.focused, c.disabled)) << c.state;
}

TEST(MVRoundedButtonTest, FillColourByState) {
    using R = MVRoundedButton;
    // Four distinct values, so the colour returned tells which field was chosen. The rows show the
    // pushed colour used only when no other state has one, and NoColor falling back to the normal
    // colour.
    R::Colors all{0x000001, 0x000002, 0x000003, 0x000004};
    R::Colors noPushed{0x000001, 0x000002, 0x000003, MVUIColors::NoColor};
    R::Colors normalOnly{0x000001, MVUIColors::NoColor, MVUIColors::NoColor, MVUIColors::NoColor};
    struct Case {
        unsigned state;
        const R::Colors* colors;
        uint32_t fill;
    } cases[] = {
        {0, &all, 0x000001},
        {R::StateChecked, &all, 0x000002},
        {R::StateFocus | R::StatePushed, &all, 0x000002},
        {R::StateThird | R::StatePushed, &all, 0x000003},
        {R::StatePushed, &all, 0x000004},
        {R::StatePushed, &noPushed, 0x000001},
        {R::StateChecked | R::StateThird | R::StatePushed, &normalOnly, 0x000001},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fill, R::fillColor(c.state, *c.colors)) << c.state;
}

TEST(MVViewUtilsTest, ButtonTextIsCentredWhenItFits) {
    // The origin is the rectangle's corner plus half the free space: (100 - 40) / 2 = 30 across
    // and (30 - 16) / 2 = 7 down. Text of 130 by 40 would give -15 and -5, and both are held at 0.
    struct Case {
        QRect rect;
        int textWidth, lineHeight;
        QPoint origin;
    } cases[] = {
        {QRect(0, 0, 100, 30), 40, 16, QPoint(30, 7)},
        {QRect(10, 5, 100, 30), 40, 16, QPoint(40, 12)},
        {QRect(0, 0, 100, 30), 100, 30, QPoint(0, 0)},
        {QRect(0, 0, 100, 30), 130, 40, QPoint(0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.origin, MVViewUtils::buttonTextOrigin(c.rect, c.textWidth, c.lineHeight));
}

TEST_F(ButtonsTest, LoadingImages) {
    MVButton button;
    EXPECT_FALSE(button.loadImages("Missing.png", "Close.png"));
    EXPECT_FALSE(button.imagesLoaded()) << "without the normal image nothing is loaded";
    EXPECT_FALSE(button.loadImages("Close.png", "Missing.png"));
    EXPECT_TRUE(button.imagesLoaded()) << "a failed optional image still counts as loaded";
    // A null name means that no image is wanted, which is not a failure. The last name differs
    // from the file only in case and still has to load.
    EXPECT_TRUE(button.loadImages("Close.png", "TransferComplete.png", nullptr, "close.png"));
    EXPECT_TRUE(button.loadImages("Close.png", "Close.png", "Close.png", "Close.png"));
}

TEST_F(ButtonsTest, ImageButtonDrawsThePressedImageWhenPressedAndFocused) {
    for (int dpi : {96, 144}) {
        ScopedDpi screen(dpi);
        const int side = static_cast<int>(26 * platform::ui::getScreenScale());
        MVButton button;
        button.resize(side, side);
        // The background is a colour reference, with red in the lowest byte, while the rendered
        // pixels are compared as ARGB.
        button.backgroundColor = MVUIColors::colorRefFromHex("#022534");
        ASSERT_TRUE(button.loadImages("Close.png", "TransferComplete.png", "Close.png"));
        const QImage normal = render(button, "MVButton_normal_" + std::to_string(dpi));
        EXPECT_EQ(0xFF022534, normal.pixel(1, 1)) << "the background colour under the image";

        button.setDown(true);
        const QImage pressed = render(button, "MVButton_pressed_" + std::to_string(dpi));
        // The pressed image is a turquoise disc.
        const QRgb centre = pressed.pixel(side / 2, side / 5);
        EXPECT_EQ(0xFF00B0B9, centre) << dpi;
        // Shows that the normal image has another colour at this spot, so the check above depends
        // on the change of image.
        EXPECT_NE(normal.pixel(side / 2, side / 5), centre);
    }
}

TEST_F(ButtonsTest, RoundedButtonFillsAPillAndCentresItsText) {
    for (int dpi : {96, 144}) {
        ScopedDpi screen(dpi);
        const double s = platform::ui::getScreenScale();
        QWidget parent;
        parent.setStyleSheet("background: #022534");
        MVRoundedButton button(&parent);
        button.setFont(MVFontHelper::instance().font(4, false, 15 * s));
        button.setText("Sync Now");
        button.colors.normal = MVUIColors::turquoise();
        button.colors.checkedOrFocused = MVUIColors::purple();
        const QSize size = MVViewUtils::roundedButtonSize(&button);
        const QFontMetrics metrics(button.font());
        // The button has not been resized yet, so its initial height enters the width, half of it
        // for each round end. The returned height comes from the font alone.
        EXPECT_EQ(MVViewUtils::textWidth(button.font(), "Sync Now") + button.height(), size.width());
        EXPECT_EQ(metrics.height(), size.height());

        const int w = static_cast<int>(140 * s);
        const int h = static_cast<int>(32 * s);
        parent.resize(w, h);
        button.resize(w, h);
        button.setDown(true);
        const QImage image = render(parent, "MVRoundedButton_" + std::to_string(dpi));
        // Half a height in from the left is the centre of the round end, inside the fill and clear
        // of the text.
        EXPECT_EQ(0xFF00B0B9, image.pixel(h / 2, h / 2)) << "a pushed button without its colour stays normal";
        EXPECT_EQ(0xFF022534, image.pixel(0, 0)) << "the corners show the parent";
        EXPECT_EQ(0xFF022534, image.pixel(w - 1, h - 1));
        int white = 0;
        for (int x = 0; x < w; ++x)
            white += image.pixel(x, h / 2) == 0xFFFFFFFF ? 1 : 0;
        EXPECT_GT(white, 0) << "white text across the middle";
        // Neither the fill nor the parent has red above 200, so only text pixels count. With no
        // ink at all the mean would be w / 2 and pass, which is why white pixels are required
        // first.
        int firstInk = w;
        int lastInk = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (qRed(image.pixel(x, y)) > 200 && qBlue(image.pixel(x, y)) > 200) {
                    firstInk = std::min(firstInk, x);
                    lastInk = std::max(lastInk, x);
                }
            }
        }
        EXPECT_NEAR((firstInk + lastInk) / 2.0, w / 2.0, 3 * s) << "text centred";

        button.setDown(false);
        // Qt ignores setChecked on a button that is not checkable, so this has to come first.
        button.setCheckable(true);
        button.setChecked(true);
        EXPECT_EQ(0xFF884CFF, render(parent).pixel(h / 2, h / 2));
    }
}

}  // namespace
