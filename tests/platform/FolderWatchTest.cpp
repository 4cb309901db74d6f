#include "platform/FolderWatch.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

namespace {

using platform::FolderWatch;

// Long enough that a wait ending by its time-out cannot pass for a wake-up.
constexpr std::chrono::milliseconds kLongWait = std::chrono::minutes(1);

TEST(FolderWatchTest, WakeEndsAWaitInProgressAndEveryLaterOne) {
    const std::string folder = testsupport::rootPath("watched");
    std::filesystem::create_directories(folder);
    FolderWatch watch(folder);
    ASSERT_TRUE(watch.valid());

    std::promise<void> waiting;
    auto result = std::async(std::launch::async, [&] {
        waiting.set_value();
        return watch.wait(kLongWait);
    });
    waiting.get_future().wait();
    watch.wake();
    EXPECT_EQ(FolderWatch::WaitResult::Woken, result.get());
    EXPECT_EQ(FolderWatch::WaitResult::Woken, watch.wait(kLongWait)) << "a wake-up is not used up";
}

TEST(FolderWatchTest, WakeBeforeTheWaitIsNotLost) {
    const std::string folder = testsupport::rootPath("watched");
    std::filesystem::create_directories(folder);
    FolderWatch watch(folder);
    ASSERT_TRUE(watch.valid());
    testsupport::writeFile(folder + "/changed.txt", "x");
    EXPECT_EQ(FolderWatch::WaitResult::Changed, watch.wait(kLongWait));
    watch.wake();
    EXPECT_EQ(FolderWatch::WaitResult::Woken, watch.wait(kLongWait));
}

TEST(FolderWatchTest, UnwatchEndsAWaitInProgressAndNoLaterChangeIsReported) {
    const std::string folder = testsupport::rootPath("watched");
    std::filesystem::create_directories(folder);
    FolderWatch watch(folder);
    ASSERT_TRUE(watch.valid());

    std::promise<void> waiting;
    auto result = std::async(std::launch::async, [&] {
        waiting.set_value();
        return watch.wait(kLongWait);
    });
    waiting.get_future().wait();
    watch.unwatch();
    EXPECT_EQ(FolderWatch::WaitResult::Failed, result.get());
    // A change queues its notice as it is made: none is there to be read.
    testsupport::writeFile(folder + "/changed.txt", "x");
    EXPECT_EQ(FolderWatch::WaitResult::TimedOut, watch.wait(std::chrono::milliseconds(0)));
}

}  // namespace
