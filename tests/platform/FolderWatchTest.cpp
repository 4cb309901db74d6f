#include "platform/FolderWatch.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

namespace {

using platform::FolderWatch;

// Long enough that a wait ending by its time-out cannot pass for a wake-up.
constexpr std::chrono::milliseconds kLongWait = std::chrono::minutes(1);

// A long wait of the watch on a thread of its own, once that thread runs.
std::future<FolderWatch::WaitResult> waitOnAnotherThread(FolderWatch& watch) {
    // The thread holds the promise too: it may still be inside set_value()
    // when this function returns.
    auto waiting = std::make_shared<std::promise<void>>();
    std::future<void> started = waiting->get_future();
    auto result = std::async(std::launch::async, [waiting, &watch] {
        waiting->set_value();
        return watch.wait(kLongWait);
    });
    started.wait();
    return result;
}

// A watch of a folder of its own, made before the watch.
class FolderWatchTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(watch.valid()); }

    static std::string madeFolder() {
        const std::string folder = testsupport::rootPath("watched");
        std::filesystem::create_directories(folder);
        return folder;
    }

    const std::string folder = madeFolder();
    FolderWatch watch{folder};
};

TEST_F(FolderWatchTest, WakeEndsAWaitInProgressAndEveryLaterOne) {
    auto result = waitOnAnotherThread(watch);
    watch.wake();
    EXPECT_EQ(FolderWatch::WaitResult::Woken, result.get());
    EXPECT_EQ(FolderWatch::WaitResult::Woken, watch.wait(kLongWait)) << "a wake-up is not used up";
}

TEST_F(FolderWatchTest, WakeBeforeTheWaitIsNotLost) {
    testsupport::writeFile(folder + "/changed.txt", "x");
    EXPECT_EQ(FolderWatch::WaitResult::Changed, watch.wait(kLongWait));
    watch.wake();
    EXPECT_EQ(FolderWatch::WaitResult::Woken, watch.wait(kLongWait));
}

TEST_F(FolderWatchTest, UnwatchEndsAWaitInProgressAndNoLaterChangeIsReported) {
    auto result = waitOnAnotherThread(watch);
    watch.unwatch();
    EXPECT_EQ(FolderWatch::WaitResult::Failed, result.get());
    // A change queues its notice as it is made: none is there to be read.
    testsupport::writeFile(folder + "/changed.txt", "x");
    EXPECT_EQ(FolderWatch::WaitResult::TimedOut, watch.wait(std::chrono::milliseconds(0)));
}

}  // namespace
