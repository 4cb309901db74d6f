#include "music/device/BackgroundThreads.h"
#include "music/device/InternalServiceRunLoop.h"
#include "music/sync/tracker/TrackerManager.h"
#include "site/SiteDataStorage.h"
#include "tests/support/Gate.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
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

// A store of the watch's record whose saves wait at the gate.
class HeldStorage : public Music::SiteDataStorage {
public:
    std::optional<Site::TrackerInfo> loadTrackers() override { return std::nullopt; }
    bool saveTracker(const Site::TrackerInfo&) override { return gate.wait(); }
    bool deleteTracker() override { return false; }
    std::optional<Site::UserInfo> loadUserInfo() override { return std::nullopt; }
    bool saveUserInfo(const Site::UserInfo&) override { return false; }
    bool deleteUserInfo() override { return false; }

    testsupport::Gate gate;
};

// The service run loop's worker may hold the last reference to the watch's
// trackers, whose end waits for the record's saves: the program's end, which
// then destroys the statics those saves use, must wait for it as well.
TEST(BackgroundThreadsTest, TheServiceLoopsWorkerCountsUntilWhatItHeldHasEnded) {
    BackgroundThreads& threads = BackgroundThreads::instance();
    ASSERT_TRUE(threads.waitUntilIdle(std::chrono::seconds(60)));
    const auto storage = std::make_shared<HeldStorage>();
    auto trackers = Music::TrackerManager::create(nullptr, storage, nullptr);
    Site::TrackerInfo record;
    record.data.wireId = "0A1B2C3D";
    record.data.features = {"MUSIC"};
    trackers->setTracker(record);
    const std::weak_ptr<Music::TrackerManager> held = trackers;
    auto loop = Music::InternalServiceRunLoop::create(nullptr, std::move(trackers));
    loop.reset();

    // The trackers' end has begun on the worker, and waits for the save.
    ASSERT_TRUE(testsupport::waitFor([&held] { return held.expired(); }));
    EXPECT_FALSE(threads.waitUntilIdle(std::chrono::milliseconds(0)));
    storage->gate.open();
    EXPECT_TRUE(threads.waitUntilIdle(std::chrono::seconds(60)));
}

}  // namespace
