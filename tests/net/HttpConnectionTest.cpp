/*
 * Drives HttpConnection against servers on the loopback address and checks which of its two
 * callbacks ends a request, and with what status, body, headers and log lines. The answers come by
 * callback, so the fixtures' helpers note how many outcomes there are, start the request and wait
 * for the next one, which lets a test read as a plain sequence of calls. The first fixture speaks
 * plain HTTP to one origin server. The second makes its own certificate authority, which a test
 * can name in the registry to have it trusted. Several tests end with an ordinary request on the
 * same connection to show that it is free again.
 */
#include "net/HttpConnection.h"

#include "platform/Registry.h"
#include "tests/net/HttpTestPeers.h"
#include "tests/peers/ThrowawayCertificates.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

using MovaroWinToolkit::HttpConnection;
using MovaroWinToolkit::HttpRequest;
using httptest::Outcome;

namespace {

HttpRequest request(const std::string& method, const std::string& url) {
    HttpRequest made;
    made.method = method;
    made.url = url;
    return made;
}

// The connection is declared last and so destroyed first, while the logger, the server and the
// recorder its callbacks point to still exist. Keep that order when adding members.
class HttpConnectionTest : public testing::Test {
protected:
    void SetUp() override {
        // The port is known only after the start. A fatal failure here also keeps the test body
        // from running, so no url is built without a server.
        ASSERT_TRUE(origin.start());
        connection.SetLogger(logger);
        recorder.attach(connection);
    }

    // The number to wait for is taken before sending, because the callback may come before the
    // wait begins. With two outcomes recorded it waits for the third. No other request may be
    // under way, or its outcome would be taken for this one's. If no callback comes, the test
    // fails here and goes on with an empty outcome.
    Outcome send(const HttpRequest& made) {
        const std::size_t next = recorder.count() + 1;
        connection.SendRequestAsync(made);
        std::optional<Outcome> outcome = recorder.wait(next);
        EXPECT_TRUE(outcome) << "no callback for " << made.url;
        return outcome.value_or(Outcome{});
    }

    std::shared_ptr<testsupport::RecordingLogger> logger = std::make_shared<testsupport::RecordingLogger>();
    httptest::OriginServer origin;
    httptest::OutcomeRecorder recorder;
    HttpConnection connection;
};

TEST_F(HttpConnectionTest, OnlyTwoHundredAndTwoHundredOneReachTheResponseCallback) {
    struct Case {
        const char* path;
        bool response;
        unsigned status;
        // Absent, not empty, where the server sends no body: the 204 row expects the connection to
        // tell the two apart.
        std::optional<std::string> body;
    };
    // The redirect row expects the status and text of /status/201, where the redirect leads: the
    // connection follows it and reports only the final answer.
    const Case cases[] = {
        {"/status/200", true, 200, "status 200"},
        {"/status/201", true, 201, "status 201"},
        {"/status/202", false, 202, "status 202"},
        {"/status/204", false, 204, std::nullopt},
        {"/status/401", false, 401, "status 401"},
        {"/status/403", false, 403, "status 403"},
        {"/status/404", false, 404, "status 404"},
        {"/status/500", false, 500, R"({"error":"broken"})"},
        {"/redirect", true, 201, "status 201"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.path);
        Outcome outcome = send(request("GET", origin.url(each.path)));
        EXPECT_EQ(outcome.response, each.response);
        EXPECT_EQ(outcome.status, std::optional<unsigned>(each.status));
        // The error callback passes a status and nothing else, so the text of a refusal can be
        // checked only through the connection's getter.
        if (each.response) {
            EXPECT_EQ(outcome.body, *each.body);
        }
        EXPECT_EQ(connection.GetLastStatusCode(), std::optional<unsigned>(each.status));
        EXPECT_EQ(connection.GetLastResponseBody(), each.body);
        EXPECT_EQ(connection.GetLastResponseHeaders(), each.body);
    }
}

// The log line serves as a count of refused attempts: it must be there once and not twice, and the
// message that announces a repeat must be missing.
TEST_F(HttpConnectionTest, WithoutProxyARefusalIsReportedAsItIsAndNotRetried) {
    Outcome outcome = send(request("GET", origin.url("/status/401")));
    EXPECT_EQ(outcome.status, std::optional<unsigned>(401));
    const std::string log = logger->all();
    const std::string line = "Server returned HTTP_STATUS_PROXY_AUTH_REQ code(401).";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // Searching from one character past the first hit finds a second copy if there is one.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
    EXPECT_FALSE(logger->contains("retrying send request with credentials"));
}

TEST_F(HttpConnectionTest, SendsMethodBodyHeadersAndAgentAndReportsTheFinalHeaders) {
    struct Case {
        const char* method;
        std::map<std::string, std::string> headers;
        const char* expectedBody;
    };
    // The echo route joins method, User-Agent, Cookie, X-Order, Content-Type and body with bars,
    // so nothing between two bars means that the header was missing or empty. In the first row
    // that holds for the cookie and the content type. In the last row a header named user-agent,
    // in lower case, takes the place of the request's own userAgent.
    const Case cases[] = {
        // A body carries the content type its caller named, or none at all.
        {"POST", {{"X-Order", "1"}}, "POST|Agent A||1||payload"},
        {"POST", {{"Content-Type", "application/json"}}, "POST|Agent A|||application/json|payload"},
        {"PUT", {{"user-agent", "Header Agent"}}, "PUT|Header Agent||||payload"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.method);
        HttpRequest made = request(each.method, origin.url("/echo"));
        made.body = "payload";
        made.userAgent = "Agent A";
        made.headers = each.headers;
        Outcome outcome = send(made);
        EXPECT_TRUE(outcome.response);
        EXPECT_EQ(outcome.body, each.expectedBody);
        // A search backwards from position 0 can match only at the start, so this checks that the
        // reported headers begin with the status line.
        EXPECT_EQ(outcome.headers.rfind("HTTP/1.1 200", 0), 0u) << outcome.headers;
        EXPECT_NE(outcome.headers.find("X-Test: yes"), std::string::npos) << outcome.headers;
    }
}

// The echo route returns the cookie it received and sets one of its own, so one request covers
// both directions. The caller gets both values in full, while the log must show asterisks in their
// place.
TEST_F(HttpConnectionTest, CookiesTravelButTheirValuesNeverReachTheLog) {
    HttpRequest made = request("GET", origin.url("/echo"));
    made.ssoCookie = "session=TOPSECRET";
    Outcome outcome = send(made);
    EXPECT_EQ(outcome.body, "GET||session=TOPSECRET|||");
    EXPECT_NE(outcome.headers.find("Set-Cookie: token=SERVERSECRET"), std::string::npos) << outcome.headers;
    EXPECT_TRUE(logger->contains("Applaying SSO cookie to url " + made.url + ". SSO cookie: session=***"));
    EXPECT_TRUE(logger->contains("HTTP Header:\n")) << logger->all();
    EXPECT_TRUE(logger->contains("Set-Cookie: ***")) << logger->all();
    EXPECT_FALSE(logger->contains("TOPSECRET")) << logger->all();
    EXPECT_FALSE(logger->contains("SERVERSECRET")) << logger->all();

    // This request has no ssoCookie, so the one of the request before must not be used again.
    send(request("GET", origin.url("/echo")));
    EXPECT_TRUE(logger->contains("MovaroWinToolkit::HttpConnection::SetSSOCookieForRequestURL: SSO cookie is empty"));
}

TEST_F(HttpConnectionTest, AnUnusableUrlFailsWithoutStatusAndLeavesTheConnectionIdle) {
    const std::string port = std::to_string(origin.port());
    // The first url has no scheme, and the second names a port above 65535, the highest there is.
    for (const std::string& url :
         std::vector<std::string>{"127.0.0.1:" + port + "/status/200", "http://127.0.0.1:99999/status/200"}) {
        SCOPED_TRACE(url);
        Outcome outcome = send(request("GET", url));
        EXPECT_FALSE(outcome.response);
        EXPECT_FALSE(outcome.status);
        // Nothing was sent, so the connection has no last status at all. After a transfer that was
        // tried and failed it is 0 instead, as the next test shows.
        EXPECT_FALSE(connection.GetLastStatusCode());
    }
    // The level matters as well as the text, so the entries are walked one by one. One matching
    // line is enough for both urls together.
    bool critical = false;
    for (const auto& line : logger->entries())
        critical = critical || (line.first == LogLevelCritical && line.second.find(": Unable to parse url.") != std::string::npos);
    EXPECT_TRUE(critical) << logger->all();
    EXPECT_TRUE(send(request("GET", origin.url("/status/200"))).response);
}

TEST_F(HttpConnectionTest, AnUnreachableServerFailsWithoutStatus) {
    // Nothing is expected to listen on the free port, so the connection attempt itself fails.
    Outcome outcome = send(request("GET", "http://127.0.0.1:" + std::to_string(testsupport::freePort()) + "/"));
    EXPECT_FALSE(outcome.response);
    EXPECT_FALSE(outcome.status);
    EXPECT_EQ(connection.GetLastStatusCode(), std::optional<unsigned>(0));
    EXPECT_TRUE(logger->contains("HttpSendRequest failed: code=12029")) << logger->all();
}

// A time-out counts as an answer without status; owners check for a status.
TEST_F(HttpConnectionTest, ATimeOutReachesTheResponseCallbackWithoutStatus) {
    // The socket listens but accepts nothing. The system still completes the TCP connection, so
    // the request goes out and waits for an answer that does not come, unlike at a closed port,
    // where connecting fails at once.
    httptest::SilentSocket silent;
    ASSERT_GT(silent.port(), 0);
    connection.SetRequestTimeout(std::chrono::seconds(1));
    Outcome outcome = send(request("GET", "http://127.0.0.1:" + std::to_string(silent.port()) + "/"));
    EXPECT_TRUE(outcome.response);
    EXPECT_FALSE(outcome.status);
    EXPECT_EQ(outcome.body, "");
    EXPECT_EQ(connection.GetLastStatusCode(), std::optional<unsigned>(0));
    EXPECT_TRUE(logger->contains("SendRequest failed. Server returned status code 0.")) << logger->all();
}

TEST_F(HttpConnectionTest, ATimeOutWhileReadingKeepsTheBodySoFar) {
    // One second is far below the 30 seconds for which the slow route holds its gate, so the
    // client gives up first, with the opening part of the body already read. This test leaves the
    // gate shut, and the server's destructor opens it.
    connection.SetRequestTimeout(std::chrono::seconds(1));
    Outcome outcome = send(request("GET", origin.url("/slow")));
    EXPECT_TRUE(outcome.response);
    EXPECT_FALSE(outcome.status);
    EXPECT_EQ(outcome.body, "first ");
}

TEST_F(HttpConnectionTest, ASecondRequestWhileOneRunsIsIgnored) {
    connection.SendRequestAsync(request("GET", origin.url("/slow")));
    // The arrival at the gate proves that the first request is still running when the second is
    // sent. Without this wait the order would be left to chance.
    ASSERT_TRUE(testsupport::waitFor([&] { return origin.arrivedAtGate() == 1; }));
    connection.SendRequestAsync(request("GET", origin.url("/status/500")));
    origin.openGate();
    std::optional<Outcome> first = recorder.wait(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, std::optional<unsigned>(200));
    EXPECT_EQ(first->body, "first rest");
    // This is outcome number two, so the ignored request to /status/500 left none behind, neither
    // at once nor after the first had ended.
    EXPECT_EQ(send(request("GET", origin.url("/status/201"))).status, std::optional<unsigned>(201));
    EXPECT_EQ(recorder.count(), 2u);
}

// The gate opens only after the cancel, so the body cannot be complete before it. The request that
// follows must be accepted, which shows that a cancelled request does not keep the connection
// busy.
TEST_F(HttpConnectionTest, CancelDuringASlowBodyCallsNeitherCallback) {
    connection.SendRequestAsync(request("GET", origin.url("/slow")));
    ASSERT_TRUE(testsupport::waitFor([&] { return origin.arrivedAtGate() == 1; }));
    connection.Cancel();
    origin.openGate();
    // The next request's answer is the first and only one.
    EXPECT_EQ(send(request("GET", origin.url("/status/201"))).status, std::optional<unsigned>(201));
    EXPECT_EQ(recorder.count(), 1u);
}

TEST_F(HttpConnectionTest, DestroyingAConnectionCancelsItsRequest) {
    auto own = std::make_unique<HttpConnection>();
    // Declared after the connection, so at the end of the scope it would be destroyed first, while
    // the connection's callbacks still point to it. The explicit reset below therefore has to stay
    // before the end of the test.
    httptest::OutcomeRecorder ownRecorder;
    ownRecorder.attach(*own);
    own->SendRequestAsync(request("GET", origin.url("/slow")));
    ASSERT_TRUE(testsupport::waitFor([&] { return origin.arrivedAtGate() == 1; }));
    // The gate is still shut, so the request is destroyed in the middle of its body.
    own.reset();
    EXPECT_EQ(ownRecorder.count(), 0u);
}

TEST_F(HttpConnectionTest, ACallbackMayStartTheNextRequest) {
    std::vector<std::optional<unsigned>> statuses;
    std::mutex mutex;
    // This replaces the recorder's error callback, so refusals no longer reach the recorder and
    // the fixture's send cannot be used here. After the 400 the list holds one entry and
    // /status/401 is requested, after that two entries and /status/402. The third entry ends the
    // chain.
    connection.SetErrorCallback([&](const std::optional<unsigned>& status) {
        // The lock is still held when the next request is started. That works only because
        // SendRequestAsync does not call back before it returns: the mutex is not recursive.
        std::lock_guard<std::mutex> lock(mutex);
        statuses.push_back(status);
        if (statuses.size() < 3)
            connection.SendRequestAsync(request("GET", origin.url("/status/40" + std::to_string(statuses.size()))));
    });
    connection.SendRequestAsync(request("GET", origin.url("/status/400")));
    ASSERT_TRUE(testsupport::waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return statuses.size() == 3;
    }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(statuses, (std::vector<std::optional<unsigned>>{400u, 401u, 402u}));
}

// Has no server of its own, because each test chooses the certificate its server presents. The
// authority made in SetUp is not trusted until a test asks for it.
class HttpsConnectionTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string folder = testsupport::rootPath("certs");
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(certificates.make(folder, "Throwaway Test CA")) << "openssl could not make the test certificates";
        connection.SetLogger(logger);
        recorder.attach(connection);
    }

    // Names the authority's file in the registry. A connection that already exists goes by it at
    // its next request, as the first test relies on. A failed ASSERT leaves only this function,
    // not the test that called it.
    void trustTestCa() {
        ASSERT_TRUE(platform::Registry::writeString(platform::Hive::CurrentUser, "Software\\Movaro\\Lumbra",
                                                    "CACertificatesFile", certificates.caFile));
    }

    // Gives back nothing when no callback comes in time, so a test has to check the result before
    // reading it.
    std::optional<Outcome> get(const std::string& url) {
        const std::size_t next = recorder.count() + 1;
        HttpRequest made = request("GET", url);
        connection.SendRequestAsync(made);
        return recorder.wait(next);
    }

    testpeers::ThrowawayCertificates certificates;
    std::shared_ptr<testsupport::RecordingLogger> logger = std::make_shared<testsupport::RecordingLogger>();
    httptest::OutcomeRecorder recorder;
    HttpConnection connection;
};

TEST_F(HttpsConnectionTest, TheServerMustProveItselfAgainstTheTrustedCa) {
    httptest::OriginServer origin(certificates.serverCertificate, certificates.serverKey);
    ASSERT_TRUE(origin.start());

    // This must come before trustTestCa: the same server and connection are refused first and
    // accepted afterwards, so the registry value alone makes the difference.
    std::optional<Outcome> untrusted = get(origin.url("/status/201"));
    ASSERT_TRUE(untrusted);
    EXPECT_FALSE(untrusted->response);
    EXPECT_FALSE(untrusted->status);
    EXPECT_TRUE(logger->contains("HttpSendRequest failed: code=12045")) << logger->all();

    trustTestCa();
    std::optional<Outcome> trusted = get(origin.url("/status/201"));
    ASSERT_TRUE(trusted);
    EXPECT_TRUE(trusted->response);
    EXPECT_EQ(trusted->status, std::optional<unsigned>(201));
    EXPECT_EQ(trusted->body, "status 201");
}

TEST_F(HttpsConnectionTest, ACertificateForAnotherHostIsRefused) {
    const std::string folder = testsupport::rootPath("other");
    std::filesystem::create_directories(folder);
    testpeers::ThrowawayCertificates other;
    // The certificate is made out to other.example, while the url built by the server names
    // 127.0.0.1.
    ASSERT_TRUE(other.make(folder, "Throwaway Test CA", "DNS:other.example"));
    // The authority is trusted here, so that the wrong host name is the only ground left for the
    // refusal.
    ASSERT_TRUE(platform::Registry::writeString(platform::Hive::CurrentUser, "Software\\Movaro\\Lumbra",
                                                "CACertificatesFile", other.caFile));
    httptest::OriginServer origin(other.serverCertificate, other.serverKey);
    ASSERT_TRUE(origin.start());
    std::optional<Outcome> outcome = get(origin.url("/status/201"));
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->response);
    EXPECT_FALSE(outcome->status);
}

}  // namespace
