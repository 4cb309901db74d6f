#include "music/sync/tracker/StorageInfo.h"
#include "music/sync/tracker/TrackerStorageManager.h"
#include "tests/peers/MusicPeers.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Music::TrackerStorageManager;
using testpeers::StandInWebApi;

class TrackerStorageManagerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peers_.startWebApi());
        // The order matters: the tests expect music at index 0 and photos at index 1 of the first
        // snapshot.
        web_->setStorageServices({{Music::ReservedServiceId, "Music", 100, 2}, {"photos", "Photos", 300, 7}});
        manager_ = TrackerStorageManager::create("0A1B", peers_.makeApi());
    }

    void TearDown() override { EXPECT_EQ(std::vector<std::string>{}, peers_.linesWithSecrets()); }

    // Holds the reservation requests since the start of the test, refused ones included, so the
    // expected sizes add up from step to step.
    std::vector<std::string> putBodies() const {
        std::vector<std::string> bodies;
        for (const StandInWebApi::Received& put : web_->received(StandInWebApi::PutStorage))
            bodies.push_back(put.body);
        return bodies;
    }

    Site::ServiceStorage musicEntry(uint64_t bytes, int count) {
        Site::ServiceStorage entry;
        entry.serviceId = Music::ReservedServiceId;
        entry.serviceName = "Music";
        entry.allocatedBytes = bytes;
        entry.numEntities = count;
        return entry;
    }

    testpeers::MusicPeers peers_;
    StandInWebApi* const web_ = &peers_.webApi;
    std::shared_ptr<TrackerStorageManager> manager_;
};

TEST_F(TrackerStorageManagerTest, LoadsTheServicesFirstAndTheLightListingAfter) {
    EXPECT_FALSE(manager_->storageInfo());
    const TrackerStorageManager::StorageResult first = manager_->refresh({});
    ASSERT_TRUE(first.value && *first.value);
    EXPECT_EQ(1, web_->count(StandInWebApi::Services));
    EXPECT_EQ(0, web_->count(StandInWebApi::Storage));
    const auto info = *first.value;
    EXPECT_EQ(2000000000u, info->totalBytes);
    ASSERT_EQ(2u, info->services.size());
    EXPECT_EQ("#00B0B9", info->services[1]->info.storageBarColorCode);
    // Compares pointers: the lookup returns the snapshot's own item, not a copy.
    EXPECT_EQ(info->services[0], Music::findReservedItem(info));

    // The same version: the same snapshot object.
    const TrackerStorageManager::StorageResult second = manager_->refresh({});
    EXPECT_EQ(1, web_->count(StandInWebApi::Storage));
    EXPECT_EQ(info, *second.value);
    EXPECT_EQ(info, manager_->storageInfo());
}

TEST_F(TrackerStorageManagerTest, ANewListingKeepsUnchangedServicesAndFallsBackToTheFullLoad) {
    const auto loaded = *manager_->refresh({}).value;

    // One service changed, one went away: the details stay, the figures move.
    web_->setStorageServices({{"photos", "Photos", 350, 8}});
    // One entry against two known services needs no full load. The light listing gives the new
    // figures, 350 and 8, and the colour is carried over from the first load.
    const auto changed = *manager_->refresh({}).value;
    EXPECT_EQ(1, web_->count(StandInWebApi::Services));
    ASSERT_EQ(1u, changed->services.size());
    EXPECT_EQ(350u, changed->services[0]->info.allocatedBytes);
    EXPECT_EQ("#00B0B9", changed->services[0]->info.storageBarColorCode);
    EXPECT_FALSE(Music::findReservedItem(changed));
    EXPECT_EQ(2u, loaded->services.size()) << "snapshots handed out never change";

    // More entries than known services: the full load again.
    web_->setStorageServices({{"photos", "Photos", 350, 8}, {Music::ReservedServiceId, "Music", 0, 0}});
    // Two entries against the one service still known: the light listing cannot supply the
    // newcomer's details.
    const auto reloaded = *manager_->refresh({}).value;
    EXPECT_EQ(2, web_->count(StandInWebApi::Services));
    EXPECT_TRUE(Music::findReservedItem(reloaded));

    // An unchanged service keeps its object across a changed listing.
    web_->moveStorageVersion();
    // The version moved but the figures did not, so the snapshot is new while the items inside are
    // shared with the old one.
    const auto bumped = *manager_->refresh({}).value;
    EXPECT_NE(reloaded, bumped);
    EXPECT_EQ(reloaded->services[0], bumped->services[0]);
}

TEST_F(TrackerStorageManagerTest, ReservesWithTheCurrentVersionAndRetriesOnceAfterARejection) {
    // Loads the version that the first reservation sends, so that one needs no listing of its own.
    manager_->refresh({});
    const TrackerStorageManager::StorageResult reserved = manager_->reserve(musicEntry(500, 3), {});
    ASSERT_TRUE(reserved.value) << reserved.error.value_or(-1);
    EXPECT_EQ(500u, Music::findReservedItem(*reserved.value)->info.allocatedBytes);
    EXPECT_EQ(3, Music::findReservedItem(manager_->storageInfo())->info.numEntities);
    ASSERT_EQ(1u, putBodies().size());
    EXPECT_NE(std::string::npos, putBodies()[0].find(R"("reservedBytes":500)"));

    // Another client moved the version on: fetched again, sent again.
    web_->moveStorageVersionBeforeReservations(1);
    const TrackerStorageManager::StorageResult retried = manager_->reserve(musicEntry(600, 4), {});
    ASSERT_TRUE(retried.value) << retried.error.value_or(-1);
    EXPECT_EQ(600u, Music::findReservedItem(*retried.value)->info.allocatedBytes);
    // One request from before, one rejected and one accepted. The single light listing was fetched
    // between the last two.
    EXPECT_EQ(3u, putBodies().size());
    EXPECT_EQ(1, web_->count(StandInWebApi::Storage));

    // Rejected twice: error 5, the cache as the last listing left it.
    web_->moveStorageVersionBeforeReservations(2);
    // The version moves before both attempts, so the second is out of date as well and there is no
    // third: 3 + 2 = 5 requests. The 700 bytes were not accepted, so the cache still shows 600.
    const TrackerStorageManager::StorageResult rejected = manager_->reserve(musicEntry(700, 5), {});
    EXPECT_EQ(Site::UnexpectedReply, rejected.error);
    EXPECT_EQ(5u, putBodies().size());
    EXPECT_EQ(600u, Music::findReservedItem(manager_->storageInfo())->info.allocatedBytes);
}

TEST_F(TrackerStorageManagerTest, NoSpaceAndNoClientAreReportedWithoutTouchingTheCache) {
    const auto loaded = *manager_->refresh({}).value;
    web_->setStorageFull(true);
    // The amount is below the total of 2,000,000,000 bytes, so the refusal comes from the full
    // flag. Unlike an outdated version it is not retried, which leaves one request.
    EXPECT_EQ(Site::ErrorCode1011, manager_->reserve(musicEntry(900000000, 9), {}).error);
    EXPECT_EQ(1u, putBodies().size());
    // The same snapshot object, not merely equal figures.
    EXPECT_EQ(loaded, manager_->storageInfo());

    // Without a client both calls report an error at once, and no snapshot comes into being.
    const auto offline = TrackerStorageManager::create("0A1B", nullptr);
    EXPECT_EQ(Site::NotCarriedOut, offline->refresh({}).error);
    EXPECT_EQ(Site::NotCarriedOut, offline->reserve(musicEntry(1, 1), {}).error);
    EXPECT_FALSE(offline->storageInfo());
}

}  // namespace
