#include "music/device/BackgroundThreads.h"
#include "music/device/MovaroMusicDevice.h"
#include "music/sync/devicedata/DeviceDataProvider.h"
#include "music/sync/tracker/StorageInfo.h"
#include "music/sync/tracker/TrackerManager.h"
#include "music/sync/service/SyncService.h"
#include "music/sync/service/SyncServiceResult.h"
#include "tests/peers/MusicPeers.h"
#include "tests/support/SyncFakes.h"
#include "tests/support/TestSupport.h"
#include "webdav/MVWebDavAPI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using Music::MovaroMusicDevice;
using State = MovaroMusicDevice::State;
using Change = std::pair<State, State>;
using testpeers::StandInWebApi;

std::string text(const State& state) {
    return "{" + std::to_string(state.state) + "," + std::to_string(state.reason) + "}";
}

std::vector<std::string> texts(const std::vector<Change>& changes) {
    std::vector<std::string> lines;
    for (const Change& change : changes)
        lines.push_back(text(change.first) + "->" + text(change.second));
    return lines;
}

class RecordingListener : public MovaroMusicDevice::Listener {
public:
    void stateChanged(const std::shared_ptr<MovaroMusicDevice>& /*device*/, const State& oldState,
                      const State& newState) override {
        std::lock_guard<std::mutex> lock(mutex_);
        changes_.emplace_back(oldState, newState);
    }

    std::vector<std::string> changes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts(changes_);
    }

    // Waits for the change to arrive as the last one. A refused key costs a
    // refresh up to three TLS handshakes, each under AddressSanitizer: on a
    // loaded machine that comes close to the kit's usual 20 s.
    bool waitFor(const State& state) const {
        return testsupport::waitFor(
            [this, state] {
                std::lock_guard<std::mutex> lock(mutex_);
                return !changes_.empty() && changes_.back().second == state;
            },
            std::chrono::seconds(90));
    }

private:
    mutable std::mutex mutex_;
    std::vector<Change> changes_;
};

// Every device test lets its device go and waits for the device's threads.
class DeviceTest : public testing::Test {
protected:
    void TearDown() override {
        if (device_)
            device_->close();
        device_.reset();
        EXPECT_TRUE(Music::BackgroundThreads::instance().waitUntilIdle(std::chrono::seconds(60)));
    }

    void make(const MovaroMusicDevice::Params& params) {
        device_ = MovaroMusicDevice::create(params);
        ASSERT_TRUE(device_->addListener(listener_));
    }

    std::shared_ptr<MovaroMusicDevice> device_;
    std::shared_ptr<RecordingListener> listener_ = std::make_shared<RecordingListener>();
};

// The device against the stand-in web API and the stand-in watch behind
// stunnel, with the key that the web API hands out.
class MovaroMusicDeviceTest : public DeviceTest {
protected:
    void SetUp() override {
        if (testsupport::findProgram("stunnel4").empty())
            GTEST_SKIP() << "stunnel4 is not installed";
        ASSERT_TRUE(peers_.start());
        MovaroMusicDevice::Params params;
        params.nativeAPI = std::make_shared<MVWebDavAPI>();
        params.trackerManager = Music::TrackerManager::create(peers_.makeApi(), nullptr, nullptr);
        params.url = peers_.watchUrl();
        params.useTls = true;
        make(params);
    }

    void TearDown() override {
        DeviceTest::TearDown();
        EXPECT_EQ(std::vector<std::string>{}, peers_.linesWithSecrets());
    }

    // Starts a refresh of the connected device and waits for its result.
    void refreshAgain() {
        const auto service = device_->refreshService();
        ASSERT_TRUE(service->start());
        ASSERT_TRUE(testsupport::waitFor([&] { return service->status().state == Music::Service::Idle; }));
    }

    testpeers::MusicPeers peers_;
};

TEST_F(MovaroMusicDeviceTest, ConnectsLosesAndRegainsTheWatch) {
    EXPECT_EQ(State{}, device_->state());
    EXPECT_FALSE(device_->deviceDataProvider()->deviceData());
    ASSERT_TRUE(device_->connect());
    EXPECT_TRUE(device_->connect());
    ASSERT_TRUE(listener_->waitFor(State{State::Connected, State::None}));
    EXPECT_FALSE(device_->connect());
    const auto data = device_->deviceDataProvider()->deviceData();
    ASSERT_TRUE(data);
    ASSERT_TRUE(data->storageInfo);
    EXPECT_EQ(2000000000u, data->storageInfo->totalBytes);
    EXPECT_EQ(peers_.watchUrl(), device_->connectionConfig().url);
    EXPECT_EQ(std::string(testpeers::MusicPeers::WatchKey), device_->connectionConfig().psk);

    peers_.loseWatch();
    refreshAgain();
    ASSERT_TRUE(listener_->waitFor(State{State::Disconnected, State::RefreshFailed}));

    ASSERT_TRUE(peers_.regainWatch());
    ASSERT_TRUE(device_->connect());
    ASSERT_TRUE(listener_->waitFor(State{State::Connected, State::None}));
    EXPECT_EQ((std::vector<std::string>{"{0,0}->{1,0}", "{1,0}->{2,0}", "{2,0}->{0,1}", "{0,1}->{1,1}",
                                        "{1,1}->{2,0}"}),
              listener_->changes());
}

TEST_F(MovaroMusicDeviceTest, AWrongKeyIsRefused) {
    // The web API hands out a key the watch does not know.
    peers_.webApi.setKey(StandInWebApi::WatchDeviceId, "ABEiM0RVZneImaq7zN3u/w==");
    ASSERT_TRUE(device_->connect());
    ASSERT_TRUE(listener_->waitFor(State{State::Disconnected, State::RefreshFailed}));
    EXPECT_FALSE(device_->deviceDataProvider()->deviceData());
    EXPECT_EQ(0, peers_.watch.requestCount());
    EXPECT_EQ("00112233445566778899aabbccddeeff", device_->connectionConfig().psk);
}

TEST_F(MovaroMusicDeviceTest, ReservesTheWatchStorageAndRunsOutOfIt) {
    // The music feature holds a reservation for more than the empty watch holds.
    peers_.webApi.setStorageServices({{Music::ReservedServiceId, "Music", 100, 2}, {"photos", "Photos", 300, 7}});
    ASSERT_TRUE(device_->connect());
    ASSERT_TRUE(listener_->waitFor(State{State::Connected, State::None}));
    ASSERT_EQ(1, peers_.webApi.count(StandInWebApi::PutStorage));
    EXPECT_EQ(0u, peers_.webApi.storageServices()[0].allocatedBytes);
    auto reserved = Music::findReservedItem(device_->deviceDataProvider()->deviceData()->storageInfo);
    ASSERT_TRUE(reserved);
    EXPECT_EQ(0u, reserved->info.allocatedBytes);
    EXPECT_EQ(0, reserved->info.numEntities);

    // Storage full: the refresh still reads the watch and publishes the figures
    // the web API lists.
    peers_.webApi.setStorageServices({{Music::ReservedServiceId, "Music", 100, 2}});
    peers_.webApi.setStorageFull(true);
    refreshAgain();
    EXPECT_EQ(2, peers_.webApi.count(StandInWebApi::PutStorage));
    EXPECT_EQ(0, device_->refreshService()->status().result->status);
    EXPECT_EQ((State{State::Connected, State::None}), device_->state());
    reserved = Music::findReservedItem(device_->deviceDataProvider()->deviceData()->storageInfo);
    ASSERT_TRUE(reserved);
    EXPECT_EQ(100u, reserved->info.allocatedBytes);
}

TEST_F(MovaroMusicDeviceTest, ASyncThatFailsDuringItsOperationsStaysTheReasonUntilARefreshSucceeds) {
    peers_.webApi.setStorageServices({{"a197e51a-c5dc-42dc-a48b-d7cae22d0ddd", "Music", 0, 0}});
    ASSERT_TRUE(device_->connect());
    ASSERT_TRUE(listener_->waitFor(State{State::Connected, State::None}));

    // The web API fails the upload's storage reservation.
    peers_.webApi.setReply(StandInWebApi::PutStorage, {503, "{}"});
    Music::SyncService::Params params;
    params.playlistsToUpload.push_back(synctest::localPlaylist("Run", {synctest::localTrack("One", "k1")}));
    ASSERT_TRUE(device_->syncService()->start(params, false));
    ASSERT_TRUE(listener_->waitFor(State{State::Disconnected, State::SyncFailed}));
    const auto result = device_->syncService()->status().result;
    ASSERT_TRUE(result);
    EXPECT_EQ(Music::SyncServiceResult::Operations, result->stage);

    peers_.loseWatch();
    ASSERT_TRUE(device_->connect());
    ASSERT_TRUE(testsupport::waitFor([this] { return listener_->changes().size() == 5; }));
    EXPECT_EQ(State(State{State::Disconnected, State::SyncFailed}), device_->state());

    ASSERT_TRUE(peers_.regainWatch());
    ASSERT_TRUE(device_->connect());
    ASSERT_TRUE(listener_->waitFor(State{State::Connected, State::None}));
    EXPECT_EQ((std::vector<std::string>{"{0,0}->{1,0}", "{1,0}->{2,0}", "{2,0}->{0,2}", "{0,2}->{1,2}",
                                        "{1,2}->{0,2}", "{0,2}->{1,2}", "{1,2}->{2,0}"}),
              listener_->changes());
}

TEST_F(MovaroMusicDeviceTest, ACancelledRefreshStillCountsAsConnected) {
    peers_.webApi.setDelay(StandInWebApi::Devices, std::chrono::seconds(30));
    ASSERT_TRUE(device_->connect());
    ASSERT_TRUE(testsupport::waitFor([this] { return peers_.webApi.count(StandInWebApi::Devices) == 1; }));
    device_->refreshService()->cancel();
    ASSERT_TRUE(listener_->waitFor(State{State::Connected, State::None}));
    EXPECT_EQ(2, device_->refreshService()->status().result->status);
}

TEST_F(DeviceTest, CloseIsFinal) {
    MovaroMusicDevice::Params params;
    params.nativeAPI = std::make_shared<MVWebDavAPI>();
    params.trackerManager = Music::TrackerManager::create(nullptr, nullptr, nullptr);
    make(params);
    device_->close();
    device_->close();
    EXPECT_EQ((std::vector<std::string>{"{0,0}->{3,0}"}), listener_->changes());
    EXPECT_EQ((State{State::Terminated, State::None}), device_->state());
    EXPECT_FALSE(device_->connect());
    EXPECT_FALSE(device_->addListener(std::make_shared<RecordingListener>()));
    device_->closeSession();
    ASSERT_TRUE(testsupport::waitFor(
        [this] { return device_->refreshService()->state() == Music::Service::Stopped; }));
    EXPECT_FALSE(device_->refreshService()->start());
    EXPECT_EQ(1u, listener_->changes().size());
}

// A listener that takes a lock of its own, as the screens' device manager
// does, while the thread holding that lock calls the device.
class LockingListener : public MovaroMusicDevice::Listener {
public:
    void stateChanged(const std::shared_ptr<MovaroMusicDevice>& device, const State& /*oldState*/,
                      const State& newState) override {
        if (newState.state != State::Connecting)
            waiting = true;
        std::lock_guard<std::recursive_mutex> lock(managerLock);
        seen.push_back(device->state());
        if (newState.state == State::Disconnected)
            device->close();
    }

    std::recursive_mutex managerLock;
    std::atomic<bool> waiting{false};
    std::vector<State> seen;
};

TEST_F(DeviceTest, AListenerCallingBackIntoTheDeviceDoesNotDeadlock) {
    // No watch known: the refresh fails on the run loop. The web API's
    // answer comes late, so that the failure is told on the run loop's
    // thread: a service's changes are told by whichever thread is telling
    // its earlier ones, and one that failed at once could be told on this
    // thread, still telling of the start.
    testpeers::MusicPeers peers;
    ASSERT_TRUE(peers.startWebApi());
    peers.webApi.setReply(StandInWebApi::Devices, StandInWebApi::Reply{500, "{}"});
    peers.webApi.setDelay(StandInWebApi::Devices, std::chrono::milliseconds(500));
    MovaroMusicDevice::Params params;
    params.nativeAPI = std::make_shared<MVWebDavAPI>();
    params.trackerManager = Music::TrackerManager::create(peers.makeApi(), nullptr, nullptr);
    make(params);
    const auto locking = std::make_shared<LockingListener>();
    ASSERT_TRUE(device_->addListener(locking));
    {
        std::lock_guard<std::recursive_mutex> lock(locking->managerLock);
        ASSERT_TRUE(device_->connect());
        // The run loop's thread now tells of the failed refresh and waits for
        // the lock this thread holds, which calls the device meanwhile.
        ASSERT_TRUE(testsupport::waitFor([&] { return locking->waiting.load(); }));
        EXPECT_EQ(State::Disconnected, device_->state().state);
        EXPECT_TRUE(device_->addListener(std::make_shared<RecordingListener>()));
    }
    // The listener closes the device from inside its call.
    ASSERT_TRUE(listener_->waitFor(State{State::Terminated, State::None}));
    EXPECT_EQ((std::vector<std::string>{"{0,0}->{1,0}", "{1,0}->{0,1}", "{0,1}->{3,0}"}), listener_->changes());
}

}  // namespace
