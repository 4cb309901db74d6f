#include "app/TavrinoClientApp.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A save dialog given a folder that does not exist opens the working folder,
// wherever the program was started from.
TEST(LogExportFolderTest, TheDesktopFolderOrElseTheHomeFolder) {
    const std::string home = testsupport::rootPath("Home");
    const std::string desktop = testsupport::rootPath("Desktop");
    EXPECT_EQ(home, TavrinoClientApp::exportFolder()) << "no desktop folder";
    EXPECT_TRUE(std::filesystem::is_directory(home));

    std::filesystem::create_directories(desktop);
    EXPECT_EQ(desktop, TavrinoClientApp::exportFolder());
}

}  // namespace
