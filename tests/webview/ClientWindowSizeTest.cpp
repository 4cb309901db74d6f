/*
 * Checks how a size asked for by a page becomes a window size: it is multiplied by the screen
 * scale, and each side is then cut to what the screen offers. A request with a side of zero or
 * less gives no size at all.
 */
#include "webview/ClientWindowSize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

TEST(ClientWindowSizeTest, APageGetsAtMostWhatTheScreenOffers) {
    // Taken from the class so that the expectations follow when the limit is changed.
    constexpr int Largest = ClientWindowSize::LargestSide;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The requested sides are wider than int because some rows go beyond its range; the result
    // always fits an int.
    struct Case {
        long long width;
        long long height;
        double scale;
        int availableWidth;
        int availableHeight;
        int expectedWidth;
        int expectedHeight;
        bool clamped;
    } const cases[] = {
        {700, 500, 1.0, 1920, 1040, 700, 500, false},
        {700, 500, 1.5, 1920, 1040, 1050, 750, false},
        {1920, 1040, 1.0, 1920, 1040, 1920, 1040, false},
        {1921, 500, 1.0, 1920, 1040, 1920, 500, true},
        // Past a signed int, past the float-to-int scale at 144 DPI, and
        // sizes whose surface took gigabytes.
        {2147483648LL, 500, 1.0, 1920, 1040, 1920, 500, true},
        {2000000000, 2000000000, 1.5, 1920, 1040, 1920, 1040, true},
        {4294967295LL, 4294967295LL, 1.5, 1920, 1040, 1920, 1040, true},
        {20000, 20000, 1.0, 1920, 1040, 1920, 1040, true},
        {60000, 60000, 1.0, 1920, 1040, 1920, 1040, true},
        {1300, 700, 1.5, 1920, 1040, 1920, 1040, true},
        // No screen to ask: the stated largest side.
        {700, 500, 1.0, 0, 0, 700, 500, false},
        {60000, 60000, 1.0, 0, -1, Largest, Largest, true},
        // A screen scale that says nothing counts as 1.
        {700, 500, 0.0, 1920, 1040, 700, 500, false},
        {700, 500, nan, 1920, 1040, 700, 500, false},
        {60000, 500, -2.0, 1920, 1040, 1920, 500, true},
    };
    for (const Case& c : cases) {
        // For example, 1300 x 700 at 1.5 is 1950 x 1050 and is cut to 1920 x 1040. One side is
        // enough to set the flag: 1921 x 500 becomes 1920 x 500 and counts as clamped, while an
        // exact fit does not.
        const std::optional<ClientWindowSize> size =
            ClientWindowSize::within(c.width, c.height, c.scale, c.availableWidth, c.availableHeight);
        ASSERT_TRUE(size) << c.width << " x " << c.height;
        EXPECT_EQ(c.expectedWidth, size->width) << c.width << " x " << c.height << " at " << c.scale;
        EXPECT_EQ(c.expectedHeight, size->height) << c.width << " x " << c.height << " at " << c.scale;
        EXPECT_EQ(c.clamped, size->clamped) << c.width << " x " << c.height << " at " << c.scale;
    }
}

// One bad side refuses the whole request, even when the other is usable; it is not raised to some
// smallest size.
TEST(ClientWindowSizeTest, SizesNotAbove0AreRefused) {
    const long long sizes[][2] = {{0, 300}, {300, 0}, {-1, 300}, {300, -2147483648LL}, {0, 0}};
    for (const auto& size : sizes)
        EXPECT_FALSE(ClientWindowSize::within(size[0], size[1], 1.0, 1920, 1040)) << size[0] << " x " << size[1];
}

}  // namespace
