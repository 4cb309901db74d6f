/*
 * Exercises a store of protected values kept in an XML file below the test's root. Values go in
 * through setProtectedValue and come back along two paths: getProtectedValue gives the clear text,
 * getValue the stored form. A value that cannot be decoded reads as an empty string, just as a
 * missing one does, so tests that must tell the two apart look at getValue as well.
 */
#include "settings/UserStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/TavrinoConfig.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

namespace {

class UserStoreTest : public testing::Test {
protected:
    // The process-wide store keeps the path of the first test that used it;
    // each test works on the store file of its own root.
    TavrinoConfig store{UserStore::filePath()};
};

TEST_F(UserStoreTest, TheFileLivesInTheUsersLocalApplicationData) {
    EXPECT_EQ(UserStore::filePath(), testsupport::rootPath("LocalAppData/MovaroLumbra/movaro_lumbra_store.xml"));
}

TEST_F(UserStoreTest, ValuesComeBackAndAreNotInTheFileAsClearText) {
    EXPECT_EQ(UserStore::getProtectedValue("music.credentials", store), "");
    ASSERT_TRUE(UserStore::setProtectedValue("music.credentials", store, "{\"access\":\"secret-token\"}"));
    ASSERT_TRUE(UserStore::setProtectedValue("page.empty", store, ""));

    EXPECT_EQ(UserStore::getProtectedValue("music.credentials", store), "{\"access\":\"secret-token\"}");
    EXPECT_EQ(UserStore::getProtectedValue("page.empty", store), "");
    const std::string file = testsupport::readFile(store.filePath());
    // Searches for the token alone rather than the whole JSON text, whose quotes might be escaped
    // in XML and so hide a clear-text copy.
    EXPECT_EQ(file.find("secret-token"), std::string::npos);
    EXPECT_NE(file.find("<userStore>"), std::string::npos);
    EXPECT_NE(UserStore::getValue("music.credentials", store), "");
}

TEST_F(UserStoreTest, KeysThatCannotBeStoredLeaveTheFileAlone) {
    EXPECT_FALSE(UserStore::setProtectedValue("", store, "value"));
    EXPECT_FALSE(UserStore::setProtectedValue("<planted/>", store, "value"));
    // Constructing the store creates no file, so its absence shows that neither refused call
    // wrote.
    EXPECT_FALSE(std::filesystem::exists(store.filePath()));
}

TEST_F(UserStoreTest, ARemovedKeyReadsEmptyAndCannotBeRemovedTwice) {
    ASSERT_TRUE(UserStore::setProtectedValue("music.tracker_info", store, "tracker"));
    EXPECT_TRUE(store.removeKey("music.tracker_info", UserStore::SectionName));
    EXPECT_EQ(UserStore::getProtectedValue("music.tracker_info", store), "");
    EXPECT_FALSE(store.removeKey("music.tracker_info", UserStore::SectionName));
}

TEST_F(UserStoreTest, ADamagedValueReadsEmpty) {
    ASSERT_TRUE(UserStore::setProtectedValue("music.user_info", store, "profile"));
    std::string stored = UserStore::getValue("music.user_info", store);
    // Puts 'A' in the middle, or 'B' where an 'A' already stands, so the text surely differs while
    // its length stays the same.
    stored[stored.size() / 2] = stored[stored.size() / 2] == 'A' ? 'B' : 'A';
    ASSERT_TRUE(store.setString("music.user_info", stored, UserStore::SectionName));
    EXPECT_EQ(UserStore::getProtectedValue("music.user_info", store), "");

    ASSERT_TRUE(store.setString("music.user_info", "not base64 !!", UserStore::SectionName));
    EXPECT_EQ(UserStore::getProtectedValue("music.user_info", store), "");
}

TEST_F(UserStoreTest, ACopyOpenedUnderAnotherUsersKeyYieldsNothing) {
    ASSERT_TRUE(UserStore::setProtectedValue("music.credentials", store, "tokens"));
    const std::string copy = testsupport::readFile(store.filePath());

    testsupport::ScopedEnvironment otherUser;
    // filePath() follows this variable, so it must be set before otherStore is constructed.
    otherUser.set("MOVARO_ROOT", testsupport::rootPath("other-user"));
    TavrinoConfig otherStore(UserStore::filePath());
    ASSERT_NE(otherStore.filePath(), store.filePath());
    // The other user has a key of their own.
    ASSERT_TRUE(UserStore::setProtectedValue("own", otherStore, "mine"));
    // This replaces the "own" entry too. The raw value found below proves that the copied entry is
    // visible, so the empty result after it comes from decoding.
    testsupport::writeFile(otherStore.filePath(), copy);

    EXPECT_NE(UserStore::getValue("music.credentials", otherStore), "");
    EXPECT_EQ(UserStore::getProtectedValue("music.credentials", otherStore), "");
}

}  // namespace
