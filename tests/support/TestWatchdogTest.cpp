#include "tests/support/TestWatchdog.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace {

// A forked child that exits (a death test's, or a test's own) destroys the
// watchdog its parent made, among GoogleTest's listeners: with the watch on,
// or switched off for a debugger, the child must end as it asked, and the
// parent's watchdog must still stop.
TEST(TestWatchdogTest, AForkedChildThatExitsEndsAsItAskedWithTheWatchOnOrOff) {
    for (const std::chrono::seconds bound : {std::chrono::seconds(0), std::chrono::seconds(300)}) {
        auto watchdog = std::make_unique<testsupport::TestWatchdog>(bound);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            watchdog.reset();
            ::_exit(5);
        }
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5)
            << "bound " << bound.count() << " s: wait status " << status;
        watchdog.reset();
    }
}

}  // namespace
