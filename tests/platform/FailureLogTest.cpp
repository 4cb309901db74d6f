#include "platform/FailureLog.h"

#include <gtest/gtest.h>

#include <string>

// A failure is news once while a file keeps showing it, news again when the
// file fails another way or fails anew after a good reading, and each file
// has its own record.
TEST(FailureLogTest, AFailureIsNewsOncePerRunOfIt) {
    const std::string denied = "it cannot be opened: Permission denied";
    const std::string folder = "it is a folder, not a file";
    platform::FailureLog log;
    EXPECT_FALSE(log.note("a.reg", ""));
    EXPECT_TRUE(log.note("a.reg", denied));
    EXPECT_FALSE(log.note("a.reg", denied));
    EXPECT_TRUE(log.note("b.reg", denied));
    EXPECT_TRUE(log.note("a.reg", folder));
    EXPECT_FALSE(log.note("a.reg", ""));
    EXPECT_TRUE(log.note("a.reg", folder));
    EXPECT_FALSE(log.note("b.reg", denied));
}
