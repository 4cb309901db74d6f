#include "music/sync/tracker/StorageReservation.h"
#include "music/sync/tracker/TrackerManager.h"
#include "tests/peers/MusicPeers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using testpeers::StandInWebApi;
using Music::TrackerManager;

// Records what reaches the stored watch record, in order.
class RecordingStorage : public Music::SiteDataStorage {
public:
    std::optional<Site::TrackerInfo> loadTrackers() override { return std::nullopt; }
    bool saveTracker(const Site::TrackerInfo& tracker) override {
        {
            // Tells waitUntilHeld that a save has come, then sleeps with the mutex given up until
            // releaseSaves; with no hold it passes straight through. The block must end before
            // record, which locks the same non-recursive mutex and would otherwise hang.
            std::unique_lock<std::mutex> lock(mutex_);
            held_ = holding_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !holding_; });
        }
        record("save " + tracker.data.wireId + " " + tracker.data.ipAddress);
        return true;
    }
    bool deleteTracker() override {
        record("delete");
        return true;
    }
    std::optional<Site::UserInfo> loadUserInfo() override { return std::nullopt; }
    bool saveUserInfo(const Site::UserInfo&) override { return true; }
    bool deleteUserInfo() override { return true; }

    // Saves wait until released, so that later changes queue behind them.
    void holdSaves() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = true;
    }
    // True once a save is waiting.
    bool waitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The time limit turns a save that does not come into a failed assertion instead of a
        // hang.
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return held_; });
    }
    void releaseSaves() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }

    std::vector<std::string> operations() {
        std::lock_guard<std::mutex> lock(mutex_);
        return operations_;
    }

    // The first count operations, once they have all arrived.
    std::vector<std::string> waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return operations_.size() >= count; });
        // After a timeout this is whatever has arrived, so the caller's comparison fails and
        // prints it. The list is not cut to count, so surplus operations show too.
        return operations_;
    }

private:
    void record(const std::string& operation) {
        std::lock_guard<std::mutex> lock(mutex_);
        operations_.push_back(operation);
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> operations_;
    bool holding_ = false;
    bool held_ = false;
};

Site::TrackerInfo record(const std::string& wireId, const std::string& ipAddress) {
    Site::TrackerInfo info;
    info.data.version = "W1";
    info.data.deviceId = "dev-" + wireId;
    info.data.wireId = wireId;
    info.data.ipAddress = ipAddress;
    info.data.features = {"MUSIC"};
    return info;
}

// The id also ends the address, so device 2 is at 10.0.0.2. The features go in as raw JSON and
// must bring their own quotes.
std::string device(const std::string& id, const std::string& wireId, const std::string& features) {
    return R"({"deviceVersion":"W1","id":")" + id + R"(","wireId":")" + wireId +
           R"(","ipv4addr":"10.0.0.)" + id + R"(","features":[)" + features + "]}";
}

class TrackerManagerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peers_.startWebApi());
        manager_ = TrackerManager::create(peers_.makeApi(), storage_, nullptr);
    }

    void TearDown() override { EXPECT_EQ(std::vector<std::string>{}, peers_.linesWithSecrets()); }

    void setDevices(const std::string& body) { web_->setReply(StandInWebApi::Devices, {200, body}); }

    testpeers::MusicPeers peers_;
    StandInWebApi* const web_ = &peers_.webApi;
    std::shared_ptr<RecordingStorage> storage_ = std::make_shared<RecordingStorage>();
    std::shared_ptr<TrackerManager> manager_;
};

// The name alone: no peers, no manager.
TEST(TrackerManagerNameTest, TheMdnsNameIsTheVersionAndTheHashOfTheWireBytes) {
    // The hash is taken over the two bytes 00 and ff, not over the four characters.
    Site::TrackerInfo info = record("00ff", "");
    EXPECT_EQ("W1.But9amnuGeX733SQGNPSq/oEvL0TZdsxLrhtxxaTibg=.local", TrackerManager::mdnsHostName(info));
    // A single hex digit is half a byte and is not padded to a whole one.
    info.data.wireId = "0";
    // No bytes: the digest of empty input.
    EXPECT_EQ("W1.47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=.local", TrackerManager::mdnsHostName(info));
}

TEST_F(TrackerManagerTest, SettingRecordsKeepsTheSameWatchAndStoresEveryChangeInOrder) {
    manager_->setTracker(record("0A1B", "10.0.0.1"));
    const std::shared_ptr<Music::Tracker> first = manager_->currentTracker();
    ASSERT_TRUE(first);

    // The same wireId updates the tracker in place, so a pointer taken earlier sees the new
    // address.
    manager_->setTracker(record("0A1B", "10.0.0.2"));
    EXPECT_EQ(first, manager_->currentTracker());
    EXPECT_EQ("10.0.0.2", first->trackerInfo().data.ipAddress);

    // Another wireId makes a new tracker with its own storage manager. The old tracker is still
    // held by first, so the pointers below cannot match through reused memory.
    manager_->setTracker(record("0C0D", "10.0.0.3"));
    EXPECT_NE(first, manager_->currentTracker());
    EXPECT_NE(first->storageManager(), manager_->currentTracker()->storageManager());

    // An empty wireId means no watch: the tracker is cleared and a delete is stored, not a save.
    manager_->setTracker(record("", "10.0.0.4"));
    EXPECT_FALSE(manager_->currentTracker());
    manager_->setTracker(record("0C0D", "10.0.0.5"));
    manager_->clearTracker();

    const std::vector<std::string> expected = {"save 0A1B 10.0.0.1", "save 0A1B 10.0.0.2", "save 0C0D 10.0.0.3",
                                               "delete", "save 0C0D 10.0.0.5", "delete"};
    EXPECT_EQ(expected, storage_->waitFor(expected.size()));
}

TEST_F(TrackerManagerTest, ChangesStillQueuedAreStoredBeforeTheManagerGoes) {
    storage_->holdSaves();
    manager_->setTracker(record("0A1B", "10.0.0.1"));
    // Makes sure the first save is already under way, so the three changes that follow really
    // queue behind it.
    ASSERT_TRUE(storage_->waitUntilHeld());
    manager_->setTracker(record("0A1B", "10.0.0.2"));
    // deleteTracker does not look at the hold, so its place in the list comes from the queue's
    // order alone.
    manager_->clearTracker();
    manager_->setTracker(record("0C0D", "10.0.0.3"));
    // Must come before the reset, which waits for the queue and would block for good on a held
    // save.
    storage_->releaseSaves();
    manager_.reset();

    // Read at once: the manager's end has waited for them.
    const std::vector<std::string> expected = {"save 0A1B 10.0.0.1", "save 0A1B 10.0.0.2", "delete",
                                               "save 0C0D 10.0.0.3"};
    EXPECT_EQ(expected, storage_->operations());
}

TEST_F(TrackerManagerTest, RefreshTakesTheFirstMusicWatchOrClearsTheTracker) {
    // Each music watch comes with its key.
    web_->setKey("2", "Cv8=");
    web_->setKey("3", "Cv8=");
    // Device 1 lacks the MUSIC feature and is passed over; devices 2 and 3 both have it, and the
    // earlier one in the list wins.
    setDevices("[" + device("1", "0A", R"("WIFI")") + "," + device("2", "0B", R"("MUSIC")") + "," +
               device("3", "0C", R"("MUSIC","WIFI")") + "]");
    const TrackerManager::TrackerResult found = manager_->refresh({});
    ASSERT_TRUE(found.value && *found.value) << found.error.value_or(-1);
    EXPECT_EQ(*found.value, manager_->currentTracker());
    // No resolver: the web API's address stays.
    EXPECT_EQ("0B", manager_->currentTracker()->trackerInfo().data.wireId);
    EXPECT_EQ("10.0.0.2", manager_->currentTracker()->trackerInfo().data.ipAddress);

    setDevices("[" + device("1", "0A", R"("WIFI")") + "]");
    // A list without a music watch is an error that also drops the current tracker, hence the
    // delete after the save.
    EXPECT_EQ(Site::UnexpectedReply, manager_->refresh({}).error);
    EXPECT_FALSE(manager_->currentTracker());
    const std::vector<std::string> expected = {"save 0B 10.0.0.2", "delete"};
    EXPECT_EQ(expected, storage_->waitFor(expected.size()));
}

TEST_F(TrackerManagerTest, RefreshWithoutAClientLeavesTheTrackerAlone) {
    const auto offline = TrackerManager::create(nullptr, nullptr, nullptr);
    // Setting a tracker works without a client or a storage. The refresh then ends before it
    // learns anything about the watches, so unlike a list with no music watch it clears nothing.
    offline->setTracker(record("0A1B", "10.0.0.1"));
    const auto tracker = offline->currentTracker();
    EXPECT_EQ(Site::NotCarriedOut, offline->refresh({}).error);
    EXPECT_EQ(tracker, offline->currentTracker());
}

TEST_F(TrackerManagerTest, TheReservationFollowsThePlaylistsOnlyWhenItsFiguresChange) {
    web_->setStorageServices({{"photos", "Photos", 300, 7}});
    manager_->setTracker(record("0A1B", "10.0.0.1"));
    const auto tracker = manager_->currentTracker();

    // No music entry: nothing reserved, no error.
    EXPECT_TRUE(Music::updateStorageReservation(tracker, 100, 1, {}).value);
    EXPECT_EQ(0, web_->count(StandInWebApi::PutStorage));

    web_->setStorageServices({{"photos", "Photos", 300, 7}, {Music::ReservedServiceId, "Music", 100, 1}});
    const Music::StorageResult same = Music::updateStorageReservation(tracker, 100, 1, {});
    ASSERT_TRUE(same.value);
    EXPECT_EQ(0, web_->count(StandInWebApi::PutStorage));

    // No playlists means zero bytes, which differs from the 100 reserved, so this time one request
    // goes out.
    const Music::StorageResult changed = Music::updateStorageReservationForPlaylists(tracker, {}, {});
    ASSERT_TRUE(changed.value) << changed.error.value_or(-1);
    EXPECT_EQ(1, web_->count(StandInWebApi::PutStorage));
    EXPECT_EQ(0u, Music::findReservedItem(*changed.value)->info.allocatedBytes);

    web_->setStorageFull(true);
    // The figures must differ from the reserved ones here: equal figures send no request, and the
    // full storage would go unnoticed.
    EXPECT_EQ(Site::ErrorCode1011, Music::updateStorageReservation(tracker, 5000, 3, {}).error);
}

}  // namespace
