/*
 * Checks that tracker and user records come back unchanged from the protected user store and can
 * be deleted. Each record is kept as JSON text under its own key, so the tests compare the loaded
 * record with the stored value, the file on disk and the log. A record that was never saved loads
 * as no value, while stored text that can't be read loads as a record with empty fields.
 */
#include "settings/TavrinoConfig.h"
#include "settings/UserStore.h"
#include "site/MVSiteDataStorage.h"
#include "tests/support/SiteTestSupport.h"
#include "tests/support/TestSupport.h"
#include "toolkit/MVExclusiveAccess.h"

#include <gtest/gtest.h>

#include <shared_mutex>

namespace {

const char* const kKey = "a1b2c3d4e5f60718293a4b5c6d7e8f90";

Site::TrackerInfo watch() {
    Site::TrackerInfo tracker;
    tracker.data.version = "W1";
    tracker.data.deviceId = "1001";
    tracker.data.wireId = "0A1B2C3D";
    tracker.data.ipAddress = "192.168.1.20";
    tracker.data.ssid = "TestNet";
    tracker.data.psk = kKey;
    tracker.data.features = {"MUSIC", "WIFI"};
    return tracker;
}

class MVSiteDataStorageTest : public sitetest::SiteTest {
protected:
    void SetUp() override {
        SiteTest::SetUp();
        addSecret(kKey);
    }

    // Initialised together with the fixture object, so create() runs before SetUp.
    std::shared_ptr<MVSiteDataStorage> storage_ = MVSiteDataStorage::create();
};

TEST_F(MVSiteDataStorageTest, AFreshStoreHoldsNoRecords) {
    // Held in shared mode, which admits other readers but keeps an exclusive holder out during
    // both loads.
    std::shared_lock<std::shared_mutex> lock(storage_->sharedMutex());
    EXPECT_FALSE(storage_->loadTrackers());
    EXPECT_FALSE(storage_->loadUserInfo());
}

TEST_F(MVSiteDataStorageTest, TheWatchRecordKeepsItsKeyProtectedOnDisk) {
    {
        MVExclusiveAccess<Music::SiteDataStorage> access(storage_);
        ASSERT_TRUE(access->saveTracker(watch()));
    }
    // Loads through a new storage object, so the record has to come from the store and not from
    // the memory of the one that saved it.
    const std::optional<Site::TrackerInfo> loaded = MVSiteDataStorage::create()->loadTrackers();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(watch().toJson(), loaded->toJson());
    EXPECT_EQ(kKey, loaded->data.psk);
    EXPECT_EQ(watch().data.features, loaded->data.features);

    EXPECT_EQ(watch().toJson(), UserStore::getProtectedValue(MVSiteDataStorage::TrackerInfoKey));
    const std::string file = testsupport::readFile(UserStore::instance().filePath());
    EXPECT_NE(std::string::npos, file.find(MVSiteDataStorage::TrackerInfoKey));
    // The key's name is readable in the file, but neither the psk nor the ssid is: the whole
    // record is protected, not just the psk.
    EXPECT_EQ(std::string::npos, file.find(kKey));
    EXPECT_EQ(std::string::npos, file.find("TestNet"));

    const std::vector<std::string> lines = logLinesWith("[MVSiteDataStorage] save tracker: ");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("[MVSiteDataStorage] save tracker: version=W1, deviceId=1001, wireId=0A1B2C3D, ip=192.168.1.20, "
              "ssid=TestNet, psk=<set, 32 chars>",
              lines[0]);
}

TEST_F(MVSiteDataStorageTest, AnEmptyRecordIsStoredAsNullAndLoadsAsPresent) {
    ASSERT_TRUE(storage_->saveTracker(Site::TrackerInfo()));
    // The text null is still a stored value, which is why the load below finds a record and not an
    // absent one.
    EXPECT_EQ("null\n", UserStore::getProtectedValue(MVSiteDataStorage::TrackerInfoKey));
    const std::optional<Site::TrackerInfo> loaded = storage_->loadTrackers();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->data.version.empty());
    EXPECT_TRUE(loaded->data.features.empty());

    // Text that is not a record also loads as a present, empty one.
    ASSERT_TRUE(UserStore::setProtectedValue(MVSiteDataStorage::UserInfoKey, "damaged"));
    const std::optional<Site::UserInfo> user = storage_->loadUserInfo();
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->name.empty() && user->userId.empty());
}

TEST_F(MVSiteDataStorageTest, RecordsAreDeletedOnce) {
    ASSERT_TRUE(storage_->saveUserInfo(Site::UserInfo("Ann", "ABC12")));
    const std::optional<Site::UserInfo> user = storage_->loadUserInfo();
    ASSERT_TRUE(user);
    EXPECT_EQ("Ann", user->name);
    EXPECT_EQ("ABC12", user->userId);
    EXPECT_TRUE(storage_->deleteUserInfo());
    EXPECT_FALSE(storage_->deleteUserInfo());
    EXPECT_FALSE(storage_->loadUserInfo());

    ASSERT_TRUE(storage_->saveTracker(watch()));
    EXPECT_TRUE(storage_->deleteTracker());
    EXPECT_FALSE(storage_->deleteTracker());
    EXPECT_FALSE(storage_->loadTrackers());
    // Both calls are logged, including the one that found nothing to delete.
    EXPECT_EQ(2u, logLinesWith("[MVSiteDataStorage] delete tracker").size());
    EXPECT_TRUE(logLinesWith("Ann").empty());
}

}  // namespace
