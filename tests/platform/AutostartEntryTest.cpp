/*
 * Checks the escaping of the program's path in the autostart entry, and that a path with a line
 * break is refused without leaving a file.
 */
#include "platform/AutostartEntry.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(AutostartEntryTest, TheProgramIsQuotedAsADesktopEntryWantsIt) {
    ASSERT_TRUE(platform::AutostartEntry::write("/opt/a b/\"q\"`$x%\\y", "Name", "bundle.id"));
    std::string entry = testsupport::readFile(platform::AutostartEntry::path("bundle.id"));
    // Unescaped from C++, quote, backtick and dollar each gain two backslashes, the percent sign
    // is doubled and one backslash becomes four.
    EXPECT_NE(entry.find("\nExec=\"/opt/a b/\\\\\"q\\\\\"\\\\`\\\\$x%%\\\\\\\\y\" /autorun\n"), std::string::npos)
        << entry;
    EXPECT_FALSE(platform::AutostartEntry::write("/opt/line\nbreak", "Name", "other.id"));
    EXPECT_FALSE(std::filesystem::exists(platform::AutostartEntry::path("other.id")));
}

}  // namespace
