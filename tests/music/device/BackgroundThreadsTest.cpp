#include "music/device/BackgroundThreads.h"
#include "tests/support/Gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Music::BackgroundThreads;

std::atomic<int> threadsEnded{0};

// Stands for what a thread still does after its job has returned: the
// destruction of its thread-local objects, which may take a moment.
struct ThreadEnd {
    ~ThreadEnd() {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++threadsEnded;
    }
};

TEST(BackgroundThreadsTest, TheWaitEndsOnceEveryThreadHasEndedAndGivesUpAfterItsTimeOut) {
    BackgroundThreads& threads = BackgroundThreads::instance();
    threadsEnded = 0;
    testsupport::Gate gate;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(threads.run([&gate] {
            thread_local ThreadEnd end;
            (void)&end;
            gate.wait();
        }));
    }
    // The watch may never answer: the wait is bounded.
    EXPECT_FALSE(threads.waitUntilIdle(std::chrono::milliseconds(20)));

    gate.open();
    ASSERT_TRUE(threads.waitUntilIdle(std::chrono::seconds(60)));
    // Nothing of the threads runs on once the wait has said so.
    EXPECT_EQ(3, threadsEnded.load());
}

TEST(BackgroundThreadsTest, AHoldCountsUntilItsHolderLetsItGo) {
    BackgroundThreads& threads = BackgroundThreads::instance();
    std::shared_ptr<void> held = threads.hold();
    std::shared_ptr<void> copy = held;
    EXPECT_FALSE(threads.waitUntilIdle(std::chrono::milliseconds(0)));
    held.reset();
    EXPECT_FALSE(threads.waitUntilIdle(std::chrono::milliseconds(0)));
    // Let go on another thread, as the run loop's worker does.
    std::thread([copy = std::move(copy)]() mutable { copy.reset(); }).join();
    EXPECT_TRUE(threads.waitUntilIdle(std::chrono::milliseconds(0)));
}

}  // namespace
