/*
 * Compares the reported resolution and scale with fixed values while no application exists, and
 * with Qt's primary screen once there is one. An application made earlier in the process makes the
 * first test skip, so the order counts.
 */
#include "platform/ui/ScreenMetrics.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <cmath>

namespace {

using testsupport::ensureApplication;

TEST(ScreenMetricsTest, NinetySixWithoutAGuiApplication) {
    if (QCoreApplication::instance())
        GTEST_SKIP() << "an application exists already in this process";
    EXPECT_EQ(platform::ui::getScreenDpi(), 96);
    EXPECT_DOUBLE_EQ(platform::ui::getScreenScale(), 1.0);
}

TEST(ScreenMetricsTest, TheScreensResolutionWithOne) {
    ensureApplication();
    int dpi = static_cast<int>(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchX()));
    EXPECT_EQ(platform::ui::getScreenDpi(), dpi);
    EXPECT_DOUBLE_EQ(platform::ui::getScreenScale(), dpi / 96.0);
}

}  // namespace
