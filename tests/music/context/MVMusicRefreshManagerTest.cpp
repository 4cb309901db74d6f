/*
 * Follows a refresh manager through its listener's events, its refreshing flag and the log, while
 * it runs a real local playlist scan and, in one test, reloads a device whose requests fail at
 * once. The fixture builds the manager stopped; a test starts it, may bind a device, asks for a
 * refresh and polls until the run is over. Work goes on in background threads, so the fixture
 * takes its parts down in a fixed order and then waits for those threads to fall idle. The last
 * test stands apart and checks that a data provider tells its listeners of a device with its lock
 * released.
 */
#include "LogCapture.h"

#include "music/context/MVMusicDataProvider.h"
#include "music/context/MVMusicRefreshManager.h"
#include "music/device/BackgroundThreads.h"
#include "music/device/MovaroMusicDevice.h"
#include "music/sync/devicedata/MutableDeviceDataProvider.h"
#include "music/sync/tracker/TrackerManager.h"
#include "settings/MVMusicSettings.h"
#include "tests/support/LockProbe.h"
#include "tests/support/TestSupport.h"
#include "webdav/MVWebDavAPI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using contexttest::LogCapture;

namespace {

// Told on the managers' threads while the test reads on its own.
class RecordingRefreshListener : public MVMusicRefreshManagerListener {
public:
    void refreshStarted(MVMusicRefreshManager*) override { add("started"); }
    void refreshFinished(MVMusicRefreshManager*) override { add("finished"); }
    // Returns a copy made under the lock, so a test can compare it while other threads go on
    // adding events.
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

private:
    void add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }

    std::mutex mutex_;
    std::vector<std::string> events_;
};

class MVMusicRefreshManagerTest : public testing::Test {
protected:
    MVMusicRefreshManagerTest() {
        const std::string folder = testsupport::rootPath("Music");
        std::filesystem::create_directories(folder);
        // The settings are filled before the playlists manager is built on them. It gets them by
        // address, so settings_ has to outlive local_, which its earlier place among the members
        // ensures.
        settings_.setMusicFolders({folder});
        settings_.writeDword(MVMusicSettings::SearchITunesValue, 0);
        local_ = std::make_shared<MVLocalPlaylistsManager>(&settings_);
        manager_ = std::make_unique<MVMusicRefreshManager>(nullptr, local_);
        manager_->addListener(&listener_);
    }
    ~MVMusicRefreshManagerTest() override {
        // The listener goes first, so that nothing of the teardown is reported to it. The manager
        // then lets go of the device and stops before it is destroyed, and the playlists manager
        // it was built on is released after it.
        manager_->removeListener(&listener_);
        manager_->setDevice(nullptr);
        manager_->stop();
        manager_.reset();
        local_.reset();
        // Only the tests that call bindDevice() have a device to close.
        if (device_)
            device_->close();
        device_.reset();
        // Comes last, once the objects that start background work have been released, so that no
        // work of one test runs on into the next.
        EXPECT_TRUE(Music::BackgroundThreads::instance().waitUntilIdle(std::chrono::seconds(60)));
    }

    // Not part of the constructor, because one test needs a manager that has not been started.
    void startManager() {
        manager_->started = true;
        manager_->start();
    }

    // A watch that no web API knows: its refreshes fail at once.
    void bindDevice() {
        Music::MovaroMusicDevice::Params params;
        params.nativeAPI = std::make_shared<MVWebDavAPI>();
        params.trackerManager = Music::TrackerManager::create(nullptr, nullptr, nullptr);
        device_ = Music::MovaroMusicDevice::create(params);
        manager_->setDevice(device_);
    }

    // The list must match exactly: a second start or an event left from an earlier refresh makes
    // this time out and return false. The flag is asked for as well, so that a test goes on only
    // when both the notices and the state say the run is over.
    bool finishedOnce() {
        return testsupport::waitFor([this] {
            return listener_.snapshot() == std::vector<std::string>{"started", "finished"} && !manager_->isRefreshing();
        });
    }

    LogCapture log_;
    MVMusicSettings settings_;
    std::shared_ptr<MVLocalPlaylistsManager> local_;
    std::unique_ptr<MVMusicRefreshManager> manager_;
    std::shared_ptr<Music::MovaroMusicDevice> device_;
    RecordingRefreshListener listener_;
};

TEST_F(MVMusicRefreshManagerTest, ARefreshWhileStoppedDoesNothing) {
    manager_->refresh(MVMusicRefreshManager::RefreshAll);
    EXPECT_FALSE(manager_->isRefreshing());
    EXPECT_FALSE(log_.hasPrefix("[MVMusicRefreshManager]"));
    // The playlists manager was not set going either, so the request was dropped as a whole and
    // not just left out of the log.
    EXPECT_EQ(MVLocalPlaylistsManager::NotStarted, local_->scanState());
}

TEST_F(MVMusicRefreshManagerTest, WithoutADeviceOnlyTheLocalScanRuns) {
    startManager();
    manager_->refresh(MVMusicRefreshManager::RefreshAll);
    ASSERT_TRUE(finishedOnce());
    // RefreshAll was asked for, yet with no device bound the refresh runs as type 1. The loader of
    // remote playlists is still reached and reports that it has no service, and this does not keep
    // the refresh from finishing.
    EXPECT_TRUE(log_.has("[MVMusicRefreshManager] Refresh (type = 1)"));
    EXPECT_TRUE(log_.has("[MVRemotePlaylistsLoader] Invalid service"));
    EXPECT_TRUE(log_.has("[MVMusicRefreshManager] Reloading operations finished"));
}

TEST_F(MVMusicRefreshManagerTest, ABoundDeviceIsReloadedBesideTheLocalScan) {
    startManager();
    bindDevice();
    manager_->refresh(MVMusicRefreshManager::RefreshAll);
    ASSERT_TRUE(finishedOnce());
    // The failed reload of the device counts as an end too: started and finished arrive as they do
    // after a good one.
    EXPECT_TRUE(log_.has("[MVRemotePlaylistsLoader] Result: COMMUNICATION ERROR"));

    // Both records are emptied before the second refresh. Old events would make finishedOnce()
    // fail, and the old loader line would spoil the check that a local refresh leaves the device
    // alone.
    log_.clear();
    listener_.clear();
    manager_->refresh(MVMusicRefreshManager::RefreshLocal);
    ASSERT_TRUE(finishedOnce());
    EXPECT_FALSE(log_.hasPrefix("[MVRemotePlaylistsLoader]"));
}

// Loading tracks goes on after a refresh unless the user cancelled.
TEST_F(MVMusicRefreshManagerTest, LoadingTracksEndsTheRefreshOnlyWhenCancelled) {
    using S = MVLocalPlaylistsManager;
    startManager();
    // The scan's state changes are passed in by hand, with no refresh asked for. Each call takes
    // effect before it returns, so the flag can be read at once without polling.
    manager_->scanStateChanged(local_.get(), S::NotStarted, S::SearchingPlaylists);
    EXPECT_TRUE(manager_->isRefreshing());
    manager_->scanStateChanged(local_.get(), S::SearchingPlaylists, S::LoadingTracks);
    EXPECT_TRUE(manager_->isRefreshing());
    manager_->cancel();
    EXPECT_FALSE(manager_->isRefreshing());
    EXPECT_TRUE(log_.has("[MVMusicRefreshManager] Cancel"));

    // A second run shows that the cancel does not carry over: a new search starts a refresh again,
    // and this time loading tracks keeps it open until the scan is back at NotStarted.
    manager_->scanStateChanged(local_.get(), S::NotStarted, S::SearchingPlaylists);
    manager_->scanStateChanged(local_.get(), S::SearchingPlaylists, S::LoadingTracks);
    EXPECT_TRUE(manager_->isRefreshing());
    manager_->scanStateChanged(local_.get(), S::LoadingTracks, S::NotStarted);
    EXPECT_FALSE(manager_->isRefreshing());
    EXPECT_EQ((std::vector<std::string>{"started", "finished", "started", "finished"}), listener_.snapshot());
}

// A device service hands a new device to its subclass, which tells its
// listeners; they ask the service back from threads of their own.
TEST(MVMusicDeviceServiceTest, BindsADeviceWithoutHoldingItsLock) {
    class ProbingListener : public MVMusicDataProviderListener {
    public:
        void deviceDataChanged(MVMusicDataProvider* provider) override {
            // The probe asks for the device from another thread during the notice. If the provider
            // still held its lock, that thread would get no answer and the entry would be false.
            answers.push_back(lockProbe_.answers([provider] { provider->device(); }));
        }
        std::vector<bool> answers;

    private:
        testsupport::LockProbe lockProbe_;
    } listener;
    const auto provider = std::make_shared<MVMusicDataProvider>();
    provider->started = true;
    provider->start();
    provider->addListener(&listener);

    Music::MovaroMusicDevice::Params params;
    params.nativeAPI = std::make_shared<MVWebDavAPI>();
    params.trackerManager = Music::TrackerManager::create(nullptr, nullptr, nullptr);
    auto device = Music::MovaroMusicDevice::create(params);
    // The data is in place before the provider knows the device, so the notice has to come from
    // the setDevice() calls below.
    std::static_pointer_cast<Music::MutableDeviceDataProvider>(device->deviceDataProvider())
        ->setDeviceData(Music::DeviceData::create({}, nullptr));
    provider->setDevice(device);
    provider->setDevice(nullptr);
    provider->removeListener(&listener);
    device->close();
    device.reset();
    EXPECT_TRUE(Music::BackgroundThreads::instance().waitUntilIdle(std::chrono::seconds(60)));
    // Binding and unbinding together give a single notice, and the provider answered during it.
    EXPECT_EQ((std::vector<bool>{true}), listener.answers);
}

}  // namespace
