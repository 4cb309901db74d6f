/*
 * Checks how a proxy is chosen, how its login is tried and what a request through it reports. The
 * route tests use HttpProxyRoute alone and send nothing. The others send requests through proxies
 * on the loopback address: one that answers 407 and notes the user names offered, and a tinyproxy
 * process that checks the login. The origin server's /via route returns the Via header it
 * received, so the body tells whether a request passed through tinyproxy or came directly.
 * ProxyEnvironment supplies the session's own proxy settings.
 */
#include "net/HttpConnection.h"
#include "net/HttpProxyRoute.h"

#include "platform/Registry.h"
#include "tests/net/HttpTestPeers.h"
#include "tests/peers/ThrowawayCertificates.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using MovaroWinToolkit::HttpConnection;
using MovaroWinToolkit::HttpProxyRoute;
using MovaroWinToolkit::HttpRequest;
using httptest::Outcome;

namespace {

TEST(HttpProxyRouteTest, PicksTheProxyForTheSchemeAndTranslatesTheBypassList) {
    struct Case {
        std::optional<uint32_t> flags;
        std::optional<std::string> server;
        const char* scheme;
        const char* proxy;
    };
    // In these rows flags 2 and 3 use the server and 1 leaves it aside. A missing port becomes 80.
    // An entry such as https=b.example:2 serves only its scheme, so a list with just an http entry
    // gives https no proxy. An entry without a scheme serves both http and https, also when it
    // follows a socks entry, which is passed over. The colons inside a bracketed IPv6 address are
    // not taken for the start of a port.
    const Case cases[] = {
        {2u, "proxy.example:3128", "https", "http://proxy.example:3128"},
        {3u, "proxy.example", "http", "http://proxy.example:80"},
        {2u, "http=a.example:1;https=b.example:2", "https", "http://b.example:2"},
        {2u, "http=a.example:1", "https", ""},
        {2u, "socks=s.example:1;plain.example:8080", "http", "http://plain.example:8080"},
        {1u, "proxy.example:3128", "http", ""},
        {2u, "[::1]:3128", "http", "http://[::1]:3128"},
        {2u, "", "http", ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.server.value_or("(none)"));
        HttpProxyRoute route;
        // The bypass list is split at semicolons and commas, loses its blanks and the <local>
        // entry, and *.corp.example becomes .corp.example. The result is the same in each row,
        // also where no proxy is used.
        route.apply(each.flags, each.server, std::string("<local>; *.corp.example ,localhost"));
        EXPECT_EQ(route.proxyFor(each.scheme), each.proxy);
        EXPECT_EQ(route.noProxyList(), ".corp.example,localhost");
    }
}

TEST(HttpProxyRouteTest, StartsFromTheSessionSettingsAndKeepsWhatTheParametersLeaveOut) {
    testsupport::ProxyEnvironment environment("http://system.example:8080", std::nullopt, ".internal.example");
    HttpProxyRoute route = HttpProxyRoute::fromSystem();
    EXPECT_EQ(route.proxyFor("http"), "http://system.example:8080");
    // The environment names a proxy for http only, and it is not borrowed for https.
    EXPECT_EQ(route.proxyFor("https"), "");
    // The server given here has no scheme and so serves https too, while the bypass list, left
    // out, stays as the session set it.
    route.apply(2u, std::string("custom.example:3128"), std::nullopt);
    EXPECT_EQ(route.proxyFor("https"), "http://custom.example:3128");
    EXPECT_EQ(route.noProxyList(), ".internal.example");
}

// The environment is the first member, so it is in place before the connection is built and is
// destroyed after it. The connection comes last and is destroyed before the recorder its callbacks
// point to.
class HttpProxyTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(origin.start());
        connection.SetLogger(logger);
        recorder.attach(connection);
    }

    // Gives back nothing if no callback comes in time. The outcome's number is taken before
    // sending, so an early callback is not missed.
    std::optional<Outcome> get(const std::string& url) {
        const std::size_t next = recorder.count() + 1;
        HttpRequest made;
        made.method = "GET";
        made.url = url;
        connection.SendRequestAsync(made);
        return recorder.wait(next);
    }

    // Passes flags 2, with which the route tests expect the named server to be used, and leaves
    // the other parameters out. It may be called again between requests to change the login.
    // Without a user name there is no login to repeat a refused request with.
    void useProxy(const std::string& server, const std::optional<std::string>& user,
                  const std::optional<std::string>& password) {
        connection.SetProxyParams(std::nullopt, std::nullopt, server, std::nullopt, 2u, user, password);
    }

    // No proxy or bypass of the environment interferes.
    testsupport::ProxyEnvironment environment_;
    std::shared_ptr<testsupport::RecordingLogger> logger = std::make_shared<testsupport::RecordingLogger>();
    httptest::OriginServer origin;
    httptest::OutcomeRecorder recorder;
    HttpConnection connection;
};

// The user names a proxy saw, with the unauthenticated probes and the repeats
// of one name left out.
std::vector<std::string> namesOffered(const std::vector<std::string>& seen) {
    std::vector<std::string> names;
    for (const std::string& name : seen) {
        // Only neighbours are merged: an empty name, alice, alice and \alice become alice and
        // \alice, while a later return to alice would be listed again.
        if (!name.empty() && (names.empty() || names.back() != name))
            names.push_back(name);
    }
    return names;
}

// Each request is refused under both forms of the name, and only then is the 407 reported, through
// the error callback.
TEST_F(HttpProxyTest, ARefusedProxyLoginIsRetriedWithTheOtherFormOfTheUserName) {
    httptest::RefusingProxy proxy;
    ASSERT_TRUE(proxy.start());
    useProxy("127.0.0.1:" + std::to_string(proxy.port()), std::string("alice"), std::string("pa55word"));

    // The second request begins with the form the first one ended with, so the connection
    // remembers the form it used last. The two rounds depend on each other and have to run in this
    // order on one connection.
    const std::vector<std::string> expected[] = {{"alice", "\\alice"}, {"\\alice", "alice"}};
    for (const auto& names : expected) {
        proxy.clear();
        std::optional<Outcome> outcome = get(origin.url("/status/200"));
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->response);
        EXPECT_EQ(outcome->status, std::optional<unsigned>(407));
        EXPECT_EQ(namesOffered(proxy.userNames()), names);
    }
    EXPECT_TRUE(logger->contains("SendRequestWithRetryLogic: retrying send request with credentials"));

    // Another user name starts over with its plain form.
    useProxy("127.0.0.1:" + std::to_string(proxy.port()), std::string("bob"), std::string("pa55word"));
    // Without this the names of the earlier rounds would still be in the list.
    proxy.clear();
    ASSERT_TRUE(get(origin.url("/status/200")));
    EXPECT_EQ(namesOffered(proxy.userNames()), (std::vector<std::string>{"bob", "\\bob"}));
    EXPECT_FALSE(logger->contains("pa55word")) << logger->all();
}

TEST_F(HttpProxyTest, WithoutAUserNameARefusalIsNotRetried) {
    httptest::RefusingProxy proxy;
    ASSERT_TRUE(proxy.start());
    useProxy("127.0.0.1:" + std::to_string(proxy.port()), std::nullopt, std::nullopt);
    std::optional<Outcome> outcome = get(origin.url("/status/200"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, std::optional<unsigned>(407));
    // The raw list also holds requests without credentials, as empty names, so its size is the
    // number of requests the proxy saw.
    EXPECT_EQ(proxy.userNames().size(), 1u);
}

class AuthenticatingProxyTest : public HttpProxyTest {
protected:
    void SetUp() override {
        HttpProxyTest::SetUp();
        // A missing tinyproxy makes the start fail, so these tests then fail instead of being
        // skipped.
        ASSERT_TRUE(proxy.start()) << "tinyproxy did not start";
    }

    // The connection's log, where a transfer that failed says why, and the
    // proxy's.
    std::string logs() const { return "connection:\n" + logger->all() + "proxy:\n" + proxy.log(); }

    httptest::AuthenticatingProxy proxy{"alice", "s3cret-pw"};
};

TEST_F(AuthenticatingProxyTest, TheProxyCarriesRequestsWithTheRightCredentialsOnly) {
    struct Case {
        const char* password;
        const char* path;
        bool response;
        unsigned status;
    };
    // A 500 from the server passes through unchanged, in contrast to its 401 and 403, which are
    // reported as 407 although the login was right.
    const Case cases[] = {
        {"s3cret-pw", "/via", true, 200},
        {"wrong-pw", "/via", false, 407},
        // Through a proxy, the server's own refusals read as the proxy's.
        {"s3cret-pw", "/status/401", false, 407},
        {"s3cret-pw", "/status/403", false, 407},
        {"s3cret-pw", "/status/500", false, 500},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.password) + " " + each.path);
        useProxy(proxy.hostAndPort(), std::string("alice"), std::string(each.password));
        std::optional<Outcome> outcome = get(origin.url(each.path));
        ASSERT_TRUE(outcome) << logs();
        EXPECT_EQ(outcome->response, each.response) << logs();
        EXPECT_EQ(outcome->status, std::optional<unsigned>(each.status));
        // Only the first row gets here. Its body is the Via header that tinyproxy added, which
        // proves that the request did not go around the proxy.
        if (each.response) {
            EXPECT_NE(outcome->body.find("tinyproxy"), std::string::npos) << outcome->body;
        }
    }
    EXPECT_FALSE(logger->contains("s3cret-pw")) << logger->all();
    EXPECT_FALSE(logger->contains("wrong-pw")) << logger->all();
}

TEST_F(AuthenticatingProxyTest, HttpsGoesThroughTheProxyTunnel) {
    const std::string folder = testsupport::rootPath("certs");
    std::filesystem::create_directories(folder);
    testpeers::ThrowawayCertificates certificates;
    ASSERT_TRUE(certificates.make(folder, "Throwaway Test CA"));
    // Inside the tunnel the connection checks the origin server's certificate itself, so the test
    // authority must be trusted before the first request.
    ASSERT_TRUE(platform::Registry::writeString(platform::Hive::CurrentUser, "Software\\Movaro\\Lumbra",
                                                "CACertificatesFile", certificates.caFile));
    httptest::OriginServer secure(certificates.serverCertificate, certificates.serverKey);
    ASSERT_TRUE(secure.start());

    useProxy(proxy.hostAndPort(), std::string("alice"), std::string("s3cret-pw"));
    std::optional<Outcome> carried = get(secure.url("/status/201"));
    ASSERT_TRUE(carried) << logs();
    EXPECT_TRUE(carried->response) << logs();
    EXPECT_EQ(carried->status, std::optional<unsigned>(201));

    // The proxy now refuses to open the tunnel, so the 407 is its own answer and not the server's.
    useProxy(proxy.hostAndPort(), std::string("alice"), std::string("wrong-pw"));
    std::optional<Outcome> refused = get(secure.url("/status/201"));
    ASSERT_TRUE(refused) << logs();
    EXPECT_FALSE(refused->response) << logs();
    EXPECT_EQ(refused->status, std::optional<unsigned>(407));
}

TEST_F(AuthenticatingProxyTest, ADirectConnectionIgnoresTheSessionsProxy) {
    // Takes the place of the fixture's empty settings for this test and names the proxy together
    // with a valid login, so only the connection's own choice can keep the request away from it.
    testsupport::ProxyEnvironment environment("http://alice:s3cret-pw@" + proxy.hostAndPort());
    std::optional<Outcome> direct = get(origin.url("/via"));
    ASSERT_TRUE(direct);
    // An empty body means that no Via header arrived: the request went directly.
    EXPECT_EQ(direct->body, "");

    // Parameters without a server of their own use the session's.
    connection.SetProxyParams(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                              std::string("alice"), std::string("s3cret-pw"));
    // The environment and the connection are the same as before, so the parameters alone brought
    // the proxy in.
    std::optional<Outcome> proxied = get(origin.url("/via"));
    ASSERT_TRUE(proxied);
    EXPECT_NE(proxied->body.find("tinyproxy"), std::string::npos) << proxied->body;
}

}  // namespace
