/*
 * Checks how a tracker record becomes a device URL, when the connection manager keeps, replaces or
 * refuses a connection, and how jobs on the service run loop share a cache. The tests change the
 * record through the fixture's tracker manager and then ask for a connection with its current
 * tracker. Released connections finish closing on background threads, so the fixture waits for
 * those after each test.
 */
#include "music/device/BackgroundThreads.h"
#include "music/device/DeviceUrl.h"
#include "music/device/InternalConnectionManager.h"
#include "music/device/InternalServiceRunLoop.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/tracker/TrackerManager.h"
#include "tests/support/TestSupport.h"
#include "webdav/Connection.h"
#include "webdav/MVWebDavAPI.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using Music::InternalConnectionManager;

// Only the version and the address vary, because a URL needs both: if either is empty, the result
// is an empty string.
Site::TrackerInfo record(const std::string& version, const std::string& ipAddress) {
    Site::TrackerInfo info;
    info.data.version = version;
    info.data.wireId = "0A1B";
    info.data.ipAddress = ipAddress;
    info.data.psk = "a1b2c3";
    return info;
}

TEST(DeviceUrlTest, BuildsTheBaseUrlFromTheRecordsAddress) {
    const struct {
        std::string version;
        std::string ip;
        bool secure;
        std::string url;
    } cases[] = {
        {"W1", "192.168.1.7", true, "https://192.168.1.7:443"},
        {"W1", "192.168.1.7", false, "http://192.168.1.7:8080"},
        {"", "192.168.1.7", true, ""},
        {"W1", "", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.url, Music::deviceUrlForTracker(record(c.version, c.ip), c.secure)) << c.version << c.ip;
}

class DeviceConnectionTest : public testing::Test {
protected:
    // Released connections close on threads of their own.
    void TearDown() override {
        // The limit turns a close that hangs into a failed expectation instead of a test run that
        // never ends.
        EXPECT_TRUE(Music::BackgroundThreads::instance().waitUntilIdle(std::chrono::seconds(60)));
    }

    std::shared_ptr<Music::TrackerManager> trackers_ = Music::TrackerManager::create(nullptr, nullptr, nullptr);

    // The URL and key are left unset, so the manager takes them from the tracker record. All
    // params share the fixture's tracker manager, so a later setTracker reaches managers that
    // already exist.
    Music::DeviceParams params(bool useTls) {
        Music::DeviceParams params;
        params.nativeAPI = std::make_shared<MVWebDavAPI>();
        params.trackerManager = trackers_;
        params.useTls = useTls;
        return params;
    }
};

TEST_F(DeviceConnectionTest, ReusesTheConnectionUntilTheAddressChanges) {
    const auto manager = InternalConnectionManager::create(params(true));
    EXPECT_FALSE(manager->connection(nullptr));
    EXPECT_EQ("", manager->currentConnectionConfig().url);

    trackers_->setTracker(record("W1", "10.0.0.1"));
    // No connection has been made yet, so this URL is derived from the current record.
    EXPECT_EQ("https://10.0.0.1:443", manager->currentConnectionConfig().url);
    const auto first = manager->connection(trackers_->currentTracker());
    ASSERT_TRUE(first);
    EXPECT_EQ("https://10.0.0.1:443", first->sharedData().url);
    EXPECT_EQ("a1b2c3", first->sharedData().psk);
    EXPECT_TRUE(first->sharedData().useTls);
    EXPECT_EQ(first, manager->connection(trackers_->currentTracker()));

    trackers_->setTracker(record("W1", "10.0.0.2"));
    const auto second = manager->connection(trackers_->currentTracker());
    ASSERT_TRUE(second);
    // The first connection is still held here, so the new one cannot get the same memory address
    // and pass for it.
    EXPECT_NE(first, second);
    // The held connection is what the device reports, whatever the tracker says now.
    trackers_->setTracker(record("W1", "10.0.0.3"));
    EXPECT_EQ("https://10.0.0.2:443", manager->currentConnectionConfig().url);

    // No address: the held connection goes and none is handed out.
    trackers_->setTracker(record("W1", ""));
    EXPECT_FALSE(manager->connection(trackers_->currentTracker()));
    EXPECT_EQ("", manager->currentConnectionConfig().url);
}

TEST_F(DeviceConnectionTest, FixedParametersWinAndAReleaseForGoodIsFinal) {
    Music::DeviceParams fixed = params(false);
    fixed.url = "http://127.0.0.1:8080";
    fixed.psk = "ffee";
    const auto manager = InternalConnectionManager::create(fixed);
    trackers_->setTracker(record("W1", "10.0.0.1"));
    const auto connection = manager->connection(trackers_->currentTracker());
    ASSERT_TRUE(connection);
    EXPECT_EQ("http://127.0.0.1:8080", connection->sharedData().url);
    EXPECT_EQ("ffee", connection->sharedData().psk);

    // Without an argument only the held connection is dropped, and the next request makes a new
    // one.
    manager->releaseConnection();
    const auto again = manager->connection(trackers_->currentTracker());
    EXPECT_NE(connection, again);

    // After a final release the manager hands out nothing, even though the fixed URL and the
    // tracker are still there.
    manager->releaseConnection(true);
    EXPECT_FALSE(manager->connection(trackers_->currentTracker()));
    EXPECT_EQ("", manager->currentConnectionConfig().url);

    Music::DeviceParams noTransport = params(true);
    // Without a transport API no connection can be made, however complete the record is.
    noTransport.nativeAPI.reset();
    EXPECT_FALSE(InternalConnectionManager::create(noTransport)->connection(trackers_->currentTracker()));
}

TEST_F(DeviceConnectionTest, JobsBackToBackShareOneCacheAndAnIdleLoopDropsIt) {
    const auto manager = InternalConnectionManager::create(params(true));
    const auto loop = Music::InternalServiceRunLoop::create(manager, trackers_);

    // Keeps the first job running until the second is queued. Otherwise the queue could run dry
    // between them, and the loop would drop the cache the two are meant to share.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<std::weak_ptr<Music::PersonalMusicCache>> firstCache;
    std::promise<std::weak_ptr<Music::PersonalMusicCache>> secondCache;
    ASSERT_TRUE(loop->post([&, released](const Music::ServiceParams& params) {
        EXPECT_EQ(manager, params.connectionManager);
        EXPECT_EQ(trackers_, params.trackerManager);
        // Only a weak reference leaves the job; a shared one would keep the cache alive and the
        // expiry below would never come.
        firstCache.set_value(params.personalMusicCache);
        released.wait();
    }));
    ASSERT_TRUE(loop->post(
        [&](const Music::ServiceParams& params) { secondCache.set_value(params.personalMusicCache); }));
    release.set_value();
    const std::weak_ptr<Music::PersonalMusicCache> first = firstCache.get_future().get();
    const std::weak_ptr<Music::PersonalMusicCache> second = secondCache.get_future().get();
    // Compares the owners instead of locking, which still works once the cache is gone. Neither
    // ordering before the other means both jobs saw the same cache.
    EXPECT_FALSE(first.owner_before(second) || second.owner_before(first));

    // The queue ran dry: the loop lets the cache go.
    EXPECT_TRUE(testsupport::waitFor([&] { return second.expired(); }));

    // A job posted after the idle phase must be given a cache again.
    std::promise<bool> fresh;
    loop->post([&](const Music::ServiceParams& params) { fresh.set_value(params.personalMusicCache != nullptr); });
    EXPECT_TRUE(fresh.get_future().get());

    loop->stop();
    // Once stopped, the loop refuses new jobs and reports it through the return value.
    EXPECT_FALSE(loop->post([](const Music::ServiceParams&) {}));
}

}  // namespace
