/*
 * Checks the screen resolution and scale with and without a GUI application, then the fonts handed
 * out for style numbers. The first test skips itself once an application exists, so it only checks
 * anything when it runs before the others, which create one through guiTestApp.
 */
#include "platform/ui/MVFontHelper.h"
#include "platform/ui/ScreenMetrics.h"
#include "tests/platform/ui/GuiTestApp.h"

#include <gtest/gtest.h>

#include <QtGui/QFontInfo>
#include <QtGui/QScreen>

#include <cmath>

namespace {

TEST(ScreenMetricsTest, NinetySixWithoutAGuiApplication) {
    if (QCoreApplication::instance())
        GTEST_SKIP() << "an application exists already in this process";
    EXPECT_EQ(platform::ui::getScreenDpi(), 96);
    EXPECT_DOUBLE_EQ(platform::ui::getScreenScale(), 1.0);
}

TEST(ScreenMetricsTest, TheScreensResolutionWithOne) {
    guiTestApp();
    int dpi = static_cast<int>(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchX()));
    EXPECT_EQ(platform::ui::getScreenDpi(), dpi);
    EXPECT_DOUBLE_EQ(platform::ui::getScreenScale(), dpi / 96.0);
}

struct FontCase {
    int style;
    const char* face;
    int weight;
};

// Styles 1 to 4 each have their own face and weight; 0 and 9 show that other numbers give the
// plain face at 400.
const FontCase kFontCases[] = {
    {1, "Proxima Nova Rg", 400}, {2, "Proxima Nova Lt", 300}, {3, "Proxima Nova", 700},
    {4, "Proxima Nova Lt", 600}, {0, "Proxima Nova", 400},    {9, "Proxima Nova", 400},
};

TEST(MVFontHelperTest, FacesAndWeightsByStyleResolveToTheEmbeddedFamily) {
    guiTestApp();
    MVFontHelper& helper = MVFontHelper::instance();
    for (const FontCase& c : kFontCases) {
        QFont font = helper.font(c.style, false, 15.9);
        EXPECT_EQ(font.family().toStdString(), c.face) << c.style;
        EXPECT_EQ(font.weight(), c.weight) << c.style;
        EXPECT_EQ(font.pixelSize(), 15) << "the height is truncated";
        // QFont keeps the family that was asked for, while QFontInfo tells which one was matched,
        // so the two names differ here.
        QFontInfo info(font);
        EXPECT_EQ(info.family().toStdString(), "Lato") << c.style;
        EXPECT_EQ(info.weight(), c.weight) << c.style;
    }
    EXPECT_TRUE(helper.font(1, true, 20).underline());
    EXPECT_FALSE(helper.font(1, false, 20).underline());
}

}  // namespace
