#include "settings/Settings.h"
#include "settings/TavrinoConfig.h"
#include "settings/UserStore.h"
#include "site/AuthenticationManager.h"
#include "site/ErrorCode.h"
#include "site/MVAuthenticationManager.h"
#include "site/MVAuthenticationManagerDelegate.h"
#include "site/WebApiSettings.h"
#include "tests/support/SiteTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

using sitetest::bodyText;
using sitetest::makeRequest;
using testpeers::StandInWebApi;

namespace {

// A plain manager that records what it is told.
class RecordingManager : public Site::AuthenticationManager {
public:
    using Site::AuthenticationManager::AuthenticationManager;
    // Kept in order of arrival and without a lock, so it is read after the call that caused the
    // change has returned.
    std::vector<Site::OAuth> changes;

protected:
    void credentialsChanged(const Site::OAuth& oauth) override { changes.push_back(oauth); }
};

class RecordingDelegate : public MVAuthenticationManagerDelegate {
public:
    void credentialsChanged() override { ++calls; }
    // Atomic, so that it can be raised on one thread and read on another.
    std::atomic<int> calls{0};
};

// Returns the saved pair's JSON in clear text, or an empty string once the pair has been
// forgotten.
std::string savedCredentials() {
    return UserStore::getProtectedValue(MVAuthenticationManager::CredentialsKey);
}

TEST(AuthenticationManagerStateTest, EveryChangeOfThePairIsToldOnce) {
    RecordingManager manager;
    // A half pair given to a manager that is already signed out changes nothing, so no change is
    // reported.
    EXPECT_FALSE(manager.setCredentials(Site::OAuth("a", "")));
    EXPECT_TRUE(manager.changes.empty());

    EXPECT_TRUE(manager.setCredentials(Site::OAuth("a1", "r1")));
    EXPECT_TRUE(manager.setCredentials(Site::OAuth("a2", "r2")));
    ASSERT_EQ(2u, manager.changes.size());
    EXPECT_EQ("a2", manager.changes[1].accessToken);

    // An invalid pair signs a signed-in manager out, with an empty pair.
    EXPECT_FALSE(manager.setCredentials(Site::OAuth("a3", "")));
    ASSERT_EQ(3u, manager.changes.size());
    EXPECT_FALSE(manager.changes[2].isValid());
    EXPECT_TRUE(manager.changes[2].accessToken.empty());

    // Signing in adds the fourth entry and the first clear adds the fifth. The second clear finds
    // nothing left to drop, so the count stays at 5 instead of reaching 6.
    manager.setCredentials(Site::OAuth("a4", "r4"));
    manager.clearCredentials();
    manager.clearCredentials();
    EXPECT_EQ(5u, manager.changes.size());
    EXPECT_FALSE(manager.isAuthorized());

    // The constructor applies the same rule as setCredentials: a pair lacking its refresh token
    // leaves the manager signed out.
    EXPECT_TRUE(RecordingManager(Site::OAuth("a", "r")).isAuthorized());
    EXPECT_FALSE(RecordingManager(Site::OAuth("a", "")).isAuthorized());
    EXPECT_FALSE(Site::AuthenticationManager::create()->isAuthorized());
}

class AuthenticationManagerTest : public sitetest::WebApiTest {
protected:
    void SetUp() override {
        WebApiTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function. Without this check the next
        // line could use a webApi_ that was never set up.
        if (HasFatalFailure())
            return;
        original_ = Site::OAuth(webApi_->accessToken(), webApi_->refreshToken());
    }

    // An empty check lets the call run to its end, so only tests about cancelling pass one.
    MVHTTPResult getProfile(Site::AuthenticationManager& manager,
                            const Site::CancellationCheck& check = Site::CancellationCheck()) {
        return manager.performAuthorized(makeRequest(Site::Request::Get, "/v1/me/profile.json"), handler_, check);
    }

    Site::OAuth original_;
};

TEST_F(AuthenticationManagerTest, NothingIsSentWithoutHandlerCredentialsOrLeaveToGoOn) {
    Site::AuthenticationManager signedIn(original_);
    EXPECT_EQ(Site::NotCarriedOut,
              signedIn.performAuthorized(makeRequest(0, "/v1/me/profile.json"), nullptr, Site::CancellationCheck())
                  .error);
    // The check cancels as soon as it is asked, and it is asked before anything is sent, as the
    // count of 0 below shows.
    EXPECT_EQ(Site::Cancelled, getProfile(signedIn, [] { return MV::CancellationResult::Cancel; }).error);
    Site::AuthenticationManager signedOut;
    EXPECT_EQ(Site::Unauthorized, getProfile(signedOut).error);
    EXPECT_EQ(0, webApi_->count(StandInWebApi::Profile));

    const MVHTTPResult result = getProfile(signedIn);
    ASSERT_TRUE(result.response);
    EXPECT_EQ(200, result.response->status);
    EXPECT_EQ("Bearer " + original_.accessToken, webApi_->received(StandInWebApi::Profile)[0].headers["authorization"]);
}

// One call makes three requests: the profile request with the stale token, the token request that
// trades the refresh token for a new pair, and the profile request again with the new access
// token. The caller sees just the final 200.
TEST_F(AuthenticationManagerTest, AnExpiredTokenIsRefreshedAndTheRequestSentAgain) {
    auto manager = std::make_shared<MVAuthenticationManager>(original_);
    RecordingDelegate delegate;
    manager->setDelegate(&delegate);
    webApi_->expireAccessToken();

    const MVHTTPResult result = getProfile(*manager);
    ASSERT_TRUE(result.response);
    EXPECT_EQ(200, result.response->status);

    ASSERT_EQ(1, webApi_->count(StandInWebApi::Token));
    StandInWebApi::Received refresh = webApi_->received(StandInWebApi::Token)[0];
    EXPECT_EQ("POST", refresh.method);
    // The refresh identifies the program by its client credential, not the user by the stale
    // bearer token.
    EXPECT_EQ(std::string("Basic ") + Site::WebApiSettings::DefaultClientCredential, refresh.headers["authorization"]);
    EXPECT_EQ("application/x-www-form-urlencoded", refresh.headers["content-type"]);
    EXPECT_EQ("grant_type=refresh_token&refresh_token=" + original_.refreshToken, refresh.body);

    std::vector<StandInWebApi::Received> sent = webApi_->received(StandInWebApi::Profile);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("Bearer " + webApi_->accessToken(), sent[1].headers["authorization"]);
    EXPECT_EQ(1, delegate.calls.load());
    EXPECT_TRUE(manager->isAuthorized());

    // The new pair is saved, protected: the store's file never holds it in clear.
    const std::string renewed = Site::OAuth(webApi_->accessToken(), webApi_->refreshToken()).toJson();
    // The save may still be under way when getProfile returns, so this polls the store instead of
    // reading it once. The file is read after that, when the new pair must be in it.
    EXPECT_TRUE(testsupport::waitFor([&] { return savedCredentials() == renewed; }));
    const std::string file = testsupport::readFile(UserStore::instance().filePath());
    // Finding the key's name shows that this is the right file and that the entry is there;
    // without it, the missing token below would prove nothing.
    EXPECT_NE(std::string::npos, file.find(MVAuthenticationManager::CredentialsKey));
    EXPECT_EQ(std::string::npos, file.find(webApi_->refreshToken()));
    // The delegate was declared after the manager and is destroyed before it, so the manager has
    // to let go of the pointer first.
    manager->setDelegate(nullptr);
}

TEST_F(AuthenticationManagerTest, ARefusedRefreshSignsOutAndForgetsTheSavedPair) {
    struct Case {
        const char* name;
        StandInWebApi::Reply reply;
        bool otherClientCredential;
    } const cases[] = {
        {"400", {400, R"({"errors":[{"errorType":"invalid_grant"}]})"}, false},
        {"403", {403, "{}"}, false},
        {"no refresh token", {200, R"({"access_token":"only-access"})"}, false},
        {"not JSON", {200, "<html>"}, false},
        {"client credential refused", {}, true},
    };
    for (const Case& c : cases) {
        // Each round ends with the saved pair erased, so it is written anew for create() to load.
        UserStore::setProtectedValue(MVAuthenticationManager::CredentialsKey, original_.toJson());
        if (c.otherClientCredential) {
            webApi_->clearReply(StandInWebApi::Token);
            // Nothing in the loop puts this setting back, so the case that uses it has to stay
            // last.
            ASSERT_TRUE(Settings::instance().writeRegistryString(Site::WebApiSettings::ClientCredentialValue,
                                                                 "b3RoZXI6Y2xpZW50"));
        } else {
            webApi_->setReply(StandInWebApi::Token, c.reply);
        }
        webApi_->expireAccessToken();
        std::shared_ptr<MVAuthenticationManager> manager = MVAuthenticationManager::create();
        ASSERT_TRUE(manager->isAuthorized()) << c.name;
        RecordingDelegate delegate;
        manager->setDelegate(&delegate);

        EXPECT_EQ(Site::Unauthorized, getProfile(*manager).error) << c.name;
        EXPECT_FALSE(manager->isAuthorized()) << c.name;
        EXPECT_EQ(1, delegate.calls.load()) << c.name;
        manager->setDelegate(nullptr);
        // Ending the manager completes any save still pending, so the store can be read at once
        // without polling.
        manager.reset();
        EXPECT_EQ("", savedCredentials()) << c.name;
    }
    // The count runs over all five rounds: one refresh attempt each, with no retry after a
    // refusal.
    EXPECT_EQ(5, webApi_->count(StandInWebApi::Token));
}

TEST_F(AuthenticationManagerTest, ARefreshThatGetsNoAnswerKeepsTheCredentials) {
    Site::AuthenticationManager manager(original_);
    webApi_->expireAccessToken();
    // A 500 comes back from the handler as an error without a response, whereas a 400 or 403 comes
    // back as a response. It therefore says nothing about the refresh token, and the pair is kept.
    webApi_->setReply(StandInWebApi::Token, {500, "{}"});
    EXPECT_EQ(Site::NotCarriedOut, getProfile(manager).error);
    EXPECT_TRUE(manager.isAuthorized());

    // Once the server answers again the same refresh token still serves.
    webApi_->clearReply(StandInWebApi::Token);
    // The access token is still expired here, so this call has to refresh before it can get its
    // 200.
    const MVHTTPResult result = getProfile(manager);
    ASSERT_TRUE(result.response);
    EXPECT_EQ(200, result.response->status);
}

TEST_F(AuthenticationManagerTest, A401AfterTheRefreshEndsTheCallWithoutAnotherRefresh) {
    RecordingManager manager(original_);
    // Profile requests now get 401 even with a fresh token, while the token request still
    // succeeds.
    webApi_->setAlwaysUnauthorized(true);
    EXPECT_EQ(Site::Unauthorized, getProfile(manager).error);
    EXPECT_EQ(1, webApi_->count(StandInWebApi::Token));
    EXPECT_EQ(2, webApi_->count(StandInWebApi::Profile));
    // The refreshed pair stays.
    EXPECT_TRUE(manager.isAuthorized());
    ASSERT_EQ(1u, manager.changes.size());
    EXPECT_EQ(webApi_->refreshToken(), manager.changes[0].refreshToken);
}

TEST_F(AuthenticationManagerTest, CredentialsReplacedDuringACallEndItWithoutARefresh) {
    Site::AuthenticationManager manager(original_);
    webApi_->setAlwaysUnauthorized(true);
    webApi_->setDelay(StandInWebApi::Profile, std::chrono::milliseconds(1500));
    // The future was declared after the manager, and its destructor waits for the call. Even if
    // the ASSERT below leaves the test early, the manager outlives the thread using it.
    auto call = std::async(std::launch::async, [&] { return getProfile(manager); });
    // Once the request has arrived it carries the original token. Replacing the pair any earlier
    // could let the call start with the new one.
    ASSERT_TRUE(testsupport::waitFor([this] { return webApi_->count(StandInWebApi::Profile) == 1; }));
    EXPECT_TRUE(manager.setCredentials(Site::OAuth("other-access", "other-refresh")));

    EXPECT_EQ(Site::Unauthorized, call.get().error);
    // The 401 concerns a pair the manager no longer holds, so it neither spends a refresh nor
    // signs out the new pair.
    EXPECT_EQ(0, webApi_->count(StandInWebApi::Token));
    EXPECT_EQ(1, webApi_->count(StandInWebApi::Profile));
    EXPECT_TRUE(manager.isAuthorized());
}

TEST_F(AuthenticationManagerTest, CallersWithTheSameCredentialsTakeTurns) {
    Site::AuthenticationManager manager(original_);
    // Holds the first call open long enough for the second to meet it still running.
    webApi_->setDelay(StandInWebApi::Profile, std::chrono::milliseconds(1000));
    auto first = std::async(std::launch::async, [&] { return getProfile(manager); });
    ASSERT_TRUE(testsupport::waitFor([this] { return webApi_->count(StandInWebApi::Profile) == 1; }));
    // Without the turn the busy handler would refuse this one.
    const MVHTTPResult second = getProfile(manager);
    const MVHTTPResult firstResult = first.get();
    ASSERT_TRUE(firstResult.response && second.response);
    EXPECT_EQ(200, firstResult.response->status);
    EXPECT_EQ(200, second.response->status);
    EXPECT_EQ(2, webApi_->count(StandInWebApi::Profile));
}

TEST_F(AuthenticationManagerTest, TheProgramsManagerStartsFromTheSavedPair) {
    struct Case {
        std::optional<std::string> saved;
        bool signedIn;
    } const cases[] = {
        {std::nullopt, false},
        {"not json", false},
        {R"({"accessToken":"a"})", false},
        {R"({"accessToken":"a","refreshToken":"r"})", true},
    };
    for (const Case& c : cases) {
        // Clears what the previous round saved, so that the first case really starts with no
        // entry.
        UserStore::instance().removeKey(MVAuthenticationManager::CredentialsKey, UserStore::SectionName);
        if (c.saved) {
            ASSERT_TRUE(UserStore::setProtectedValue(MVAuthenticationManager::CredentialsKey, *c.saved));
        }
        EXPECT_EQ(c.signedIn, MVAuthenticationManager::create()->isAuthorized()) << c.saved.value_or("(none)");
    }
}

TEST_F(AuthenticationManagerTest, TheLastChangeIsSavedEvenWhenTheManagerEndsAtOnce) {
    {
        MVAuthenticationManager manager(original_);
        manager.setCredentials(Site::OAuth("newer-access", "newer-refresh"));
    }
    // Read without polling: the destructor must have finished the save by the end of the block.
    EXPECT_EQ(Site::OAuth("newer-access", "newer-refresh").toJson(), savedCredentials());
    {
        MVAuthenticationManager manager(original_);
        manager.setCredentials(Site::OAuth("newest-access", "newest-refresh"));
        // Two changes follow each other closely, and the later one must win. A late save of the
        // newest pair would bring back credentials that had just been cleared.
        manager.clearCredentials();
    }
    EXPECT_EQ("", savedCredentials());
    addSecret("newer-refresh");
    addSecret("newest-refresh");
}

}  // namespace
