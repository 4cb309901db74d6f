/*
 * Checks how a style number maps to a requested face and weight, and that the request resolves to
 * an embedded family at the same weight.
 */
#include "uikit/MVFontHelper.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QtGui/QFontInfo>

namespace {

using testsupport::ensureApplication;

struct FontCase {
    int style;
    const char* face;
    int weight;
};

// Styles 0 and 9 lie outside 1 to 4 and fall back to the plain face at weight 400.
const FontCase kFontCases[] = {
    {1, "Proxima Nova Rg", 400}, {2, "Proxima Nova Lt", 300}, {3, "Proxima Nova", 700},
    {4, "Proxima Nova Lt", 600}, {0, "Proxima Nova", 400},    {9, "Proxima Nova", 400},
};

TEST(MVFontHelperTest, FacesAndWeightsByStyleResolveToTheEmbeddedFamily) {
    ensureApplication();
    MVFontHelper& helper = MVFontHelper::instance();
    for (const FontCase& c : kFontCases) {
        QFont font = helper.font(c.style, false, 15.9);
        EXPECT_EQ(font.family().toStdString(), c.face) << c.style;
        EXPECT_EQ(font.weight(), c.weight) << c.style;
        EXPECT_EQ(font.pixelSize(), 15) << "the height is truncated";
        // QFont returns what was asked for, QFontInfo what was really found, so both are compared.
        QFontInfo info(font);
        EXPECT_EQ(info.family().toStdString(), "Lato") << c.style;
        EXPECT_EQ(info.weight(), c.weight) << c.style;
    }
    EXPECT_TRUE(helper.font(1, true, 20).underline());
    EXPECT_FALSE(helper.font(1, false, 20).underline());
}

}  // namespace
