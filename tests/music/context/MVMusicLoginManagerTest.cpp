/*
 * Signs users in and out through a login manager and checks its state, its listeners, its log
 * lines and what it leaves in storage. The collaborators are mostly real ones built as a set, and
 * a restart is played by dropping one set and building another, which shares nothing with the
 * first but the stored data. One test swaps in a storage that blocks, to end the manager while a
 * save is queued, and another changes the tokens on the server to make a refresh fail. Listeners
 * are registered by address, so a test takes its listener off before the listener goes out of
 * scope.
 */
#include "music/context/MVMusicLoginManager.h"
#include "music/sync/tracker/SiteDataStorageReadLock.h"
#include "music/sync/tracker/TrackerManager.h"
#include "site/API.h"
#include "site/MVAuthenticationManager.h"
#include "site/MVSiteDataStorage.h"
#include "tests/music/context/ContextTestSupport.h"
#include "tests/support/Gate.h"
#include "tests/support/SiteTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using contexttest::watchDescription;
using contexttest::watchRecord;

namespace {

// Just the start of the line: the tests append watchDescription() and the closing bracket.
const char* const kLoggedInLine = "[MVMusicLoginManager] Login: Logged in (";

class RecordingLoginListener : public MVMusicLoginManagerListener {
public:
    void loggedIn(MVMusicLoginManager*) override { ++loggedInCalls; }
    void loggedOut(MVMusicLoginManager*) override { ++loggedOutCalls; }
    // Atomic because a notice can come on another thread: in the refresh test the sign-out is told
    // on the thread of the request.
    std::atomic<int> loggedInCalls{0};
    std::atomic<int> loggedOutCalls{0};
};

// What a login manager stands on, as the music context builds it: the saved
// credentials, the stored site data and a tracker manager on the web API.
struct LoginParts {
    explicit LoginParts(std::shared_ptr<Site::RequestHandler> handler = nullptr)
        : authenticationManager(MVAuthenticationManager::create()),
          storage(MVSiteDataStorage::create()),
          api(Site::API::create(0, handler, authenticationManager)),
          trackerManager(Music::TrackerManager::create(api, storage, nullptr)) {}

    std::shared_ptr<MVMusicLoginManager> makeManager() {
        return std::make_shared<MVMusicLoginManager>(authenticationManager, trackerManager, storage);
    }

    // The order of these members matters: api is given authenticationManager, and trackerManager
    // is given api and storage. Members are initialised in the order they are declared, whatever
    // the constructor's list says, so moving one up would hand on a pointer that is not yet built.
    std::shared_ptr<MVAuthenticationManager> authenticationManager;
    std::shared_ptr<MVSiteDataStorage> storage;
    std::shared_ptr<Site::API> api;
    std::shared_ptr<Music::TrackerManager> trackerManager;
};

// The lock is a temporary that goes at the end of the statement, so a caller that polls does not
// hold it between two tries and the writer can get in.
bool storedWatch(const std::shared_ptr<Music::SiteDataStorage>& storage) {
    return Music::SiteDataStorageReadLock(storage).loadTrackers().has_value();
}

class LoginManagerTest : public sitetest::SiteTest {
protected:
    void SetUp() override {
        SiteTest::SetUp();
        addSecret(contexttest::kWatchKey);
        addSecret(oauth_.accessToken);
        addSecret(oauth_.refreshToken);
    }

    const Site::OAuth oauth_{"access-0123456789abcdef", "refresh-0123456789abcdef"};
    const Site::UserInfo user_{"Ann", "ABC12"};
};

TEST_F(LoginManagerTest, ASignInIsRestoredAfterARestart) {
    {
        // This block is the first run of the program. The manager is declared after the parts, so
        // it goes before them when the block ends.
        LoginParts parts;
        std::shared_ptr<MVMusicLoginManager> manager = parts.makeManager();
        EXPECT_FALSE(manager->isLoggedIn());
        RecordingLoginListener listener;
        manager->addListener(&listener);
        EXPECT_TRUE(manager->login(oauth_, watchRecord(), user_));
        EXPECT_TRUE(manager->isLoggedIn());
        EXPECT_EQ(1, listener.loggedInCalls);
        ASSERT_TRUE(manager->currentTracker());
        manager->removeListener(&listener);
        // The tracker manager stores the watch on a run loop of its own.
        ASSERT_TRUE(testsupport::waitFor([&] { return storedWatch(parts.storage); }));
    }

    // No object is shared with the first run, so a signed-in state can come only from what was
    // stored. The profile needed no wait above, since a manager finishes its queued saves before
    // it is gone, which a later test checks.
    LoginParts restarted;
    std::shared_ptr<MVMusicLoginManager> manager = restarted.makeManager();
    EXPECT_TRUE(manager->isLoggedIn());
    EXPECT_EQ("Ann", manager->userInfo().name);
    EXPECT_EQ("ABC12", manager->userInfo().userId);
    ASSERT_TRUE(manager->currentTracker());
    EXPECT_EQ("0A1B2C3D", manager->currentTracker()->trackerInfo().data.wireId);

    // One line for two managers: restoring a sign-in is not logged as a new login.
    EXPECT_EQ(std::vector<std::string>{kLoggedInLine + watchDescription() + ")"},
              logLinesWith("[MVMusicLoginManager]"));
}

TEST_F(LoginManagerTest, ARefusedSignInLeavesTheSignedInUserAsTheyWere) {
    // Each row spoils one thing. The rows with a missing token use a good watch, and the row with
    // the wrong watch uses good tokens, so the expected line tells which check refused.
    struct Case {
        const char* name;
        Site::OAuth oauth;
        bool musicWatch;
        std::string line;
    };
    const Case cases[] = {
        {"no access token", Site::OAuth("", "r"), true, "[MVMusicLoginManager] Login: Invalid OAuth tokens"},
        {"no refresh token", Site::OAuth("a", ""), true, "[MVMusicLoginManager] Login: Invalid OAuth tokens"},
        {"watch without music", Site::OAuth("a", "r"), false,
         "[MVMusicLoginManager] Login: Invalid tracker (" + watchDescription() + ")"},
    };

    LoginParts parts;
    std::shared_ptr<MVMusicLoginManager> manager = parts.makeManager();
    // First round, with nobody signed in: a refusal must not leave a half-made sign-in behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(manager->login(c.oauth, watchRecord(c.musicWatch), user_));
        EXPECT_FALSE(manager->isLoggedIn());
    }

    ASSERT_TRUE(manager->login(oauth_, watchRecord(), user_));
    RecordingLoginListener listener;
    manager->addListener(&listener);
    // Second round, with Ann signed in. The refused calls carry another user, so a profile written
    // before the checks were done would show up as Bob.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(manager->login(c.oauth, watchRecord(c.musicWatch), Site::UserInfo("Bob", "XYZ")));
        EXPECT_TRUE(manager->isLoggedIn());
        EXPECT_EQ("Ann", manager->userInfo().name);
        EXPECT_TRUE(parts.authenticationManager->isAuthorized());
    }
    // The listener was added after Ann's sign-in, so even one call would come from a refused
    // login.
    EXPECT_EQ(0, listener.loggedInCalls);
    manager->removeListener(&listener);

    // Seven lines in all: the three refusals, Ann's login, then the same three refusals again.
    std::vector<std::string> expected;
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases)
            expected.push_back(c.line);
        if (round == 0)
            expected.push_back(kLoggedInLine + watchDescription() + ")");
    }
    EXPECT_EQ(expected, logLinesWith("[MVMusicLoginManager]"));
}

TEST_F(LoginManagerTest, SigningOutWithoutResetKeepsTheStateAndWithResetClearsIt) {
    // Held in an optional so that the whole set can be destroyed and built again in place within
    // the test.
    std::optional<LoginParts> parts(std::in_place);
    std::shared_ptr<MVMusicLoginManager> manager = parts->makeManager();
    RecordingLoginListener listener;
    manager->addListener(&listener);
    // Signed out already: nothing to tell.
    manager->logout(true);
    EXPECT_EQ(0, listener.loggedOutCalls);

    ASSERT_TRUE(manager->login(oauth_, watchRecord(), user_));
    // Without reset the listeners are told but user, tokens and watch stay. The manager still
    // counts as signed in, which is why the next logout(true) is told as well and brings the count
    // to 2.
    manager->logout(false);
    EXPECT_EQ(1, listener.loggedOutCalls);
    EXPECT_TRUE(manager->isLoggedIn());
    EXPECT_TRUE(parts->authenticationManager->isAuthorized());
    EXPECT_TRUE(manager->currentTracker());

    manager->logout(true);
    EXPECT_EQ(2, listener.loggedOutCalls);
    EXPECT_FALSE(manager->isLoggedIn());
    EXPECT_FALSE(parts->authenticationManager->isAuthorized());
    EXPECT_FALSE(manager->currentTracker());
    manager->logout(true);
    EXPECT_EQ(2, listener.loggedOutCalls);
    manager->removeListener(&listener);

    // The manager was given shared pointers to the parts, so it has to go first for parts.reset()
    // below to end them.
    manager.reset();
    EXPECT_FALSE(Music::SiteDataStorageReadLock(parts->storage).loadUserInfo());
    // The next start comes after the credentials' manager has gone, which
    // completes its removal of the saved pair.
    parts.reset();
    parts.emplace();
    EXPECT_FALSE(parts->makeManager()->isLoggedIn());

    // Four calls of logout() leave two lines, because the first and the last found nobody signed
    // in.
    EXPECT_EQ((std::vector<std::string>{kLoggedInLine + watchDescription() + ")",
                                        "[MVMusicLoginManager] Login: Logged out (reset=NO)",
                                        "[MVMusicLoginManager] Login: Logged out (reset=YES)"}),
              logLinesWith("[MVMusicLoginManager]"));
}

// Stores profiles in memory; the first save waits until the gate opens.
class GatedStorage : public Music::SiteDataStorage {
public:
    std::optional<Site::TrackerInfo> loadTrackers() override { return std::nullopt; }
    bool saveTracker(const Site::TrackerInfo&) override { return true; }
    bool deleteTracker() override { return true; }
    std::optional<Site::UserInfo> loadUserInfo() override { return std::nullopt; }
    // Runs on the manager's worker. An empty list marks the first save: it reports through entered
    // that it has begun, then blocks on gate. The second save finds one name in the list and goes
    // straight through.
    bool saveUserInfo(const Site::UserInfo& userInfo) override {
        if (saved.empty()) {
            entered.open();
            gate.wait();
        }
        saved.push_back(userInfo.name);
        return true;
    }
    bool deleteUserInfo() override { return true; }

    testsupport::Gate entered;
    testsupport::Gate gate;
    // Has no lock of its own. The test reads it after the manager is gone, when the worker no
    // longer writes.
    std::vector<std::string> saved;
};

TEST_F(LoginManagerTest, AProfileQueuedAsTheManagerGoesIsStillSaved) {
    // No saved credentials and no tracker manager: this test is about the profile alone, and
    // login() succeeds without them.
    auto authenticationManager = std::make_shared<MVAuthenticationManager>(std::nullopt);
    auto storage = std::make_shared<GatedStorage>();
    auto manager = std::make_shared<MVMusicLoginManager>(authenticationManager, nullptr, storage);

    ASSERT_TRUE(manager->login(oauth_, watchRecord(), user_));
    // The worker is busy with the first save while the second is queued.
    ASSERT_TRUE(storage->entered.wait());
    ASSERT_TRUE(manager->login(oauth_, watchRecord(), Site::UserInfo("Bob", "XYZ")));

    // Ending the manager waits for its worker, which is stuck at the gate. Done on the test's own
    // thread it would block before the gate could be opened.
    std::thread closing([&] { manager.reset(); });
    storage->gate.open();
    // Joining means the manager has gone, and with it the worker, so both names must be in the
    // list, in the order they were queued.
    closing.join();
    EXPECT_EQ((std::vector<std::string>{"Ann", "Bob"}), storage->saved);
}

class LoginManagerRefreshTest : public sitetest::WebApiTest {};

TEST_F(LoginManagerRefreshTest, AFailedTokenRefreshSignsTheUserOutOnce) {
    LoginParts parts(handler_);
    std::shared_ptr<MVMusicLoginManager> manager = parts.makeManager();
    RecordingLoginListener listener;
    manager->addListener(&listener);
    ASSERT_TRUE(manager->login(Site::OAuth(webApi_->accessToken(), webApi_->refreshToken()), watchRecord(),
                               Site::UserInfo("Ann", "ABC12")));
    // A good request first shows that the pair works, so the failure below is due to the changed
    // tokens alone.
    ASSERT_FALSE(parts.api->getProfile(nullptr).error);

    // The server forgets the pair: the access token is refused and so is the
    // refresh, on the thread of the request.
    webApi_->setTokens("other-access-token", "other-refresh-token");
    std::thread request([&] { EXPECT_EQ(std::optional<int>(Site::Unauthorized), parts.api->getProfile(nullptr).error); });
    request.join();

    EXPECT_FALSE(manager->isLoggedIn());
    // No wait is needed: the sign-out is complete by the time the failed request returns. The
    // count also shows that the refused access token and the refused refresh together make one
    // notice, not two.
    EXPECT_EQ(1, listener.loggedOutCalls);
    EXPECT_FALSE(parts.authenticationManager->isAuthorized());
    manager->removeListener(&listener);
    EXPECT_EQ(1u, logLinesWith("[MVMusicLoginManager] Login: Logged out (reset=YES)").size());
}

}  // namespace
