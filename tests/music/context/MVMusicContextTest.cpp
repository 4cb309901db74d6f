#include "music/context/MVManualDeviceUrl.h"
#include "music/context/MVMusicContext.h"
#include "music/context/MVMusicRefreshManager.h"
#include "music/context/MVMusicDataProvider.h"
#include "music/sync/tracker/TrackerManager.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "settings/UserStore.h"
#include "site/MVAuthenticationManager.h"
#include "site/MVSiteDataStorage.h"
#include "tests/support/SiteTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using testpeers::StandInWebApi;

namespace {

struct LoginOutcome {
    // Tells a callback that came with two empty results from a callback that never came.
    bool called = false;
    std::optional<Site::OAuth> oauth;
    std::optional<Site::TrackerInfo> tracker;
};

// The program's set without the multicast DNS resolver, so that refreshing the
// watch asks nothing of the local network.
MVMusicContext::Dependencies offlineDependencies() {
    MVMusicContext::Dependencies dependencies = MVMusicContext::Dependencies::standard();
    dependencies.trackerResolver = nullptr;
    return dependencies;
}

// Relies on login() calling back before it returns: the lambda writes to a local by reference, and
// that local is returned straight away.
LoginOutcome passwordLogin(MVMusicContext& context, const std::string& userName, const std::string& password) {
    LoginOutcome outcome;
    context.login(userName, password,
                  [&](const std::optional<Site::OAuth>& oauth, const std::optional<Site::TrackerInfo>& tracker) {
                      outcome.called = true;
                      outcome.oauth = oauth;
                      outcome.tracker = tracker;
                  });
    return outcome;
}

// What each service of the context was last told, in the list's order.
std::vector<bool> startedFlags(MVMusicContext& context) {
    return {context.dataProvider()->started, context.localPlaylistsManager()->started,
            context.refreshManager()->started};
}

// The flags are compared as a whole, so a mixture such as true, false, true matches neither
// constant and a partial start or stop fails.
const std::vector<bool> kAllStarted{true, true, true};
const std::vector<bool> kNoneStarted{false, false, false};

class MusicContextTest : public sitetest::WebApiTest {
protected:
    void SetUp() override {
        WebApiTest::SetUp();
        // A fatal failure in the base class only ends its own SetUp, so without this check the
        // code would go on to use a web API that may not be there.
        if (HasFatalFailure())
            return;
        webApi_->setAccount(kUser, kPassword);
    }

    // Signs in as the shell does: password, device list, profile.
    void signIn(MVMusicContext& context) {
        const LoginOutcome outcome = passwordLogin(context, kUser, kPassword);
        // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(outcome.oauth);
        ASSERT_TRUE(outcome.tracker);
        const Site::Result<Site::UserInfo> profile = context.fetchUserInfo(*outcome.oauth);
        ASSERT_TRUE(profile.value);
        // The step that matters: it takes over the three results, after which the context counts
        // as signed in and its services run.
        ASSERT_TRUE(context.loginManager()->login(*outcome.oauth, *outcome.tracker, *profile.value));
    }

    // The first run's dependencies: a restart in this process waits for their
    // end, as a new process would start after the old one's. Work the first
    // run started (the refresh after the sign-in) may hold its sign-in a while
    // after the context is gone, and its last save is written when it ends.
    MVMusicContext::Dependencies firstRunDependencies() {
        MVMusicContext::Dependencies dependencies = offlineDependencies();
        // Held weakly, so that watching the manager does not keep it alive: the pointer expires
        // when the last user inside the first run lets go.
        firstRun_ = dependencies.authenticationManager;
        return dependencies;
    }

    void waitForTheFirstRunToEnd() {
        // An empty weak pointer counts as expired too, so this waits for something only if the
        // first context was built with firstRunDependencies().
        ASSERT_TRUE(testsupport::waitFor([this] { return firstRun_.expired(); }));
    }

    const std::string kUser = "ann@example.com";
    // Holds characters with a meaning in a form body, and a %41 that looks already encoded, to
    // show that the password is sent escaped exactly once.
    const std::string kPassword = "p&ss word=%41~";
    std::weak_ptr<MVAuthenticationManager> firstRun_;
};

TEST_F(MusicContextTest, APasswordSignInStartsTheServicesAndIsRestoredAfterARestart) {
    {
        // The inner scope ends the first context before the second one is made, as quitting the
        // program would.
        MVMusicContext context(0, firstRunDependencies());
        EXPECT_FALSE(context.loginManager()->isLoggedIn());
        EXPECT_EQ(kNoneStarted, startedFlags(context));

        const LoginOutcome outcome = passwordLogin(context, kUser, kPassword);
        ASSERT_TRUE(outcome.called);
        ASSERT_TRUE(outcome.oauth);
        EXPECT_EQ(webApi_->accessToken(), outcome.oauth->accessToken);
        EXPECT_EQ(webApi_->refreshToken(), outcome.oauth->refreshToken);
        ASSERT_TRUE(outcome.tracker);
        EXPECT_EQ(StandInWebApi::WatchWireId, outcome.tracker->data.wireId);
        // Nothing is stored until the shell hands the results over.
        EXPECT_FALSE(context.loginManager()->isLoggedIn());

        const std::vector<StandInWebApi::Received> grants = webApi_->received(StandInWebApi::Token);
        ASSERT_EQ(1u, grants.size());
        // Names come in alphabetical order and escapes use lower-case hex digits. In the user name
        // @ becomes %40 and the dot %2e. In the password & becomes %26, the space %20, = becomes
        // %3d, and the percent sign of %41 becomes %25, giving %2541; the tilde stays as it is.
        EXPECT_EQ("access_token=on&grant_type=password&refresh_token=on&username=ann%40example%2ecom"
                  "&password=p%26ss%20word%3d%2541~",
                  grants[0].body);
        EXPECT_EQ("application/x-www-form-urlencoded", grants[0].headers.at("content-type"));

        // The tokens are passed in explicitly, because the context has not stored them yet.
        const Site::Result<Site::UserInfo> profile = context.fetchUserInfo(*outcome.oauth);
        ASSERT_TRUE(profile.value);
        ASSERT_TRUE(context.loginManager()->login(*outcome.oauth, *outcome.tracker, *profile.value));
        EXPECT_EQ(kAllStarted, startedFlags(context));
    }

    ASSERT_NO_FATAL_FAILURE(waitForTheFirstRunToEnd());
    // Gets a fresh set of dependencies, so whatever it knows of the sign-in was read back from
    // storage.
    MVMusicContext restarted(0, offlineDependencies());
    EXPECT_TRUE(restarted.loginManager()->isLoggedIn());
    // Nobody calls login() on this context: constructing it with a saved pair is enough to start
    // the services.
    EXPECT_EQ(kAllStarted, startedFlags(restarted));
    EXPECT_EQ("Ann", restarted.loginManager()->userInfo().name);
    ASSERT_TRUE(restarted.trackerManager()->currentTracker());
    EXPECT_EQ(StandInWebApi::WatchWireId, restarted.trackerManager()->currentTracker()->trackerInfo().data.wireId);
    // The restored pair signs the context's own requests.
    EXPECT_FALSE(restarted.trackerManager()->refresh(nullptr).error);
    // Still only the password grant of the first run: neither the restoring nor the signed request
    // asked for new tokens.
    EXPECT_EQ(1, webApi_->count(StandInWebApi::Token));
}

TEST_F(MusicContextTest, AnExpiredAccessTokenIsRefreshedAndTheNewPairKept) {
    {
        MVMusicContext context(0, firstRunDependencies());
        ASSERT_NO_FATAL_FAILURE(signIn(context));
        webApi_->expireAccessToken();
        // The caller sees no error: the expired token is replaced on the way and the request still
        // succeeds.
        EXPECT_FALSE(context.trackerManager()->refresh(nullptr).error);
        // One grant for the password and one for the refresh.
        EXPECT_EQ(2, webApi_->count(StandInWebApi::Token));
        EXPECT_TRUE(context.loginManager()->isLoggedIn());
    }
    // The refreshed pair was saved: the next start signs in with it.
    ASSERT_NO_FATAL_FAILURE(waitForTheFirstRunToEnd());
    MVMusicContext restarted(0, offlineDependencies());
    EXPECT_TRUE(restarted.loginManager()->isLoggedIn());
    EXPECT_FALSE(restarted.trackerManager()->refresh(nullptr).error);
    // The count stays at two because the restarted context uses the refreshed pair. Had the
    // expired access token been the one saved, this request would have needed a third grant.
    EXPECT_EQ(2, webApi_->count(StandInWebApi::Token));
}

TEST_F(MusicContextTest, SigningOutStopsTheServicesOnlyWithReset) {
    MVMusicContext context(0, offlineDependencies());
    ASSERT_NO_FATAL_FAILURE(signIn(context));

    // Without the reset flag the call changes neither the services nor the login, so the same
    // context serves for the second half.
    context.loginManager()->logout(false);
    EXPECT_EQ(kAllStarted, startedFlags(context));
    EXPECT_TRUE(context.loginManager()->isLoggedIn());

    context.loginManager()->logout(true);
    // The services and the login state have changed by the time logout() returns; only the removal
    // from storage is waited for.
    EXPECT_EQ(kNoneStarted, startedFlags(context));
    EXPECT_FALSE(context.loginManager()->isLoggedIn());
    // The saved pair goes on the credentials' own queue.
    EXPECT_TRUE(testsupport::waitFor(
        [] { return UserStore::getProtectedValue(MVAuthenticationManager::CredentialsKey).empty(); }));
}

TEST_F(MusicContextTest, ARefusedPasswordOrDeviceListGivesNoTokensOrNoWatch) {
    MVMusicContext context(0, offlineDependencies());
    // A refused password still calls back, with neither tokens nor a watch, so a caller is not
    // left waiting.
    LoginOutcome refused = passwordLogin(context, kUser, "wrong");
    EXPECT_TRUE(refused.called);
    EXPECT_FALSE(refused.oauth);
    EXPECT_FALSE(refused.tracker);

    // From here only the device list fails. The tokens still arrive, which lets a caller tell this
    // case from a refused password. Even then the context stays signed out, because login() on the
    // login manager was not called.
    webApi_->setReply(StandInWebApi::Devices, {500, "{}"});
    LoginOutcome noWatch = passwordLogin(context, kUser, kPassword);
    EXPECT_TRUE(noWatch.oauth);
    EXPECT_FALSE(noWatch.tracker);
    EXPECT_FALSE(context.loginManager()->isLoggedIn());
}

// Answers the token request with a scripted reply and fails every other one.
class ScriptedHandler final : public Site::RequestHandler {
public:
    MVHTTPResult perform(const Site::Request& request, const Site::CancellationCheck&) override {
        MVHTTPResult result;
        // A result without a response stands for a request that got no answer. An empty status
        // makes the token request end this way as well.
        if (request.path != "/oauth2/token" || !status) {
            result.error = 0;
            return result;
        }
        MVHTTPResult::Response response;
        response.status = static_cast<uint16_t>(*status);
        response.body.assign(body.begin(), body.end());
        result.response = response;
        return result;
    }

    // Public and changed between logins: the context keeps the shared handler, and each new
    // request reads the current script.
    std::optional<int> status;
    std::string body;
};

TEST_F(MusicContextTest, OnlyAStatusFrom200To300WithBothTokensGivesAPair) {
    const std::string tokens = R"({"access_token":"a1","refresh_token":"r1"})";
    struct Case {
        std::optional<int> status;
        std::string body;
        bool pair;
    };
    // The first five rows share a good body, so the status alone decides: 200 and 300 are both
    // accepted, 301 is not, and no answer at all gives nothing. The last four have status 200, so
    // the body decides: it must be a JSON object with both tokens as strings, which rules out the
    // number 7 and the array.
    const Case cases[] = {
        {200, tokens, true},
        {300, tokens, true},
        {301, tokens, false},
        {400, tokens, false},
        {std::nullopt, tokens, false},
        {200, "not json", false},
        {200, R"({"access_token":"a1"})", false},
        {200, R"({"access_token":"a1","refresh_token":7})", false},
        {200, R"(["a1","r1"])", false},
    };
    auto handler = std::make_shared<ScriptedHandler>();
    MVMusicContext::Dependencies dependencies = offlineDependencies();
    dependencies.requestHandler = handler;
    // One context serves all rows, which also shows that a pair from an earlier row does not turn
    // up again: the row with 301 follows two successes and still gives none.
    MVMusicContext context(0, dependencies);
    for (const Case& c : cases) {
        // Names the row in a failure message; a missing status is shown as 0.
        SCOPED_TRACE(c.status.value_or(0));
        SCOPED_TRACE(c.body);
        handler->status = c.status;
        handler->body = c.body;
        const LoginOutcome outcome = passwordLogin(context, kUser, kPassword);
        EXPECT_TRUE(outcome.called);
        EXPECT_EQ(c.pair, outcome.oauth.has_value());
        if (outcome.oauth) {
            EXPECT_EQ("a1", outcome.oauth->accessToken);
            EXPECT_EQ("r1", outcome.oauth->refreshToken);
        }
        // The device list fails: a pair comes without a watch.
        EXPECT_FALSE(outcome.tracker);
    }
}

TEST(ManualDeviceUrlTest, AnAddressIsAHostOrHostAndPortAndOnlySchemePlusRestIsAUrl) {
    struct Case {
        const char* address;
        bool tls;
        const char* url;
    };
    const Case cases[] = {
        {"", true, ""},
        {"192.168.1.2", true, "https://192.168.1.2:443"},
        {"192.168.1.2", false, "http://192.168.1.2:8080"},
        {"192.168.1.2:8080", false, "http://192.168.1.2:8080"},
        {"192.168.1.2:8080", true, "https://192.168.1.2:8080"},
        {"watch.local:8443", true, "https://watch.local:8443"},
        {"http://192.168.1.2:8080", true, "http://192.168.1.2:8080"},
        {"https://watch.local/dav", false, "https://watch.local/dav"},
        {"http:", true, "https://http::443"},
        {"watch.local", false, "http://watch.local:8080"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.url, manualDeviceUrl(c.address, c.tls)) << c.address << " tls " << c.tls;
}

}  // namespace
