/*
 * Runs MVHTTPSession against a StandInWatch, a local HTTP server that the fixture starts afresh
 * for each test. Faults are armed on the watch first, then a request object goes through
 * perform(), and the result is read back from the error code, the request and the watch's
 * counters. The session's log lines land in a RecordingLogger. Counting "New session" lines there
 * and connections on the watch tells a reused handle from a reused connection, two things that
 * change independently. The proxy tests start further watches that play the proxy.
 */
#include "HTTPClient/MVHTTPError.h"
#include "HTTPClient/MVHTTPGetRequest.h"
#include "HTTPClient/MVHTTPHeadRequest.h"
#include "HTTPClient/MVHTTPSession.h"
#include "HTTPClient/MVHTTPSimplePutRequest.h"
#include "HTTPClient/MVHTTPStreamedPutRequest.h"
#include "HTTPClient/MVWebDAVPropFindRequest.h"
#include "tests/peers/StandInWatch.h"
#include "tests/support/MemoryStream.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"
#include "webdav/MVPropFindParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using testsupport::RecordingLogger;
using testpeers::StandInWatch;

std::vector<char> bodyBytes(const std::string& text) {
    return std::vector<char>(text.begin(), text.end());
}

class MVHTTPSessionTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on
    // without a server.
    void SetUp() override { ASSERT_TRUE(watch.start()); }

    std::unique_ptr<MVHTTPSession> makeSession(bool verbose) {
        MVHTTPSessionConfig config;
        config.verbose = verbose;
        // The session gets a plain pointer to the fixture's logger. Sessions are locals of the
        // test bodies, so they are gone before the fixture destroys the logger, including the
        // lines they log while finishing.
        config.logger = &logger;
        return std::make_unique<MVHTTPSession>(config);
    }

    std::string url(const std::string& path) const { return watch.baseUrl() + path; }

    StandInWatch watch;
    RecordingLogger logger;
};

TEST_F(MVHTTPSessionTest, KeepsOneConnectionUntilReset) {
    auto session = makeSession(false);
    std::error_code error;
    for (int i = 0; i < 3; ++i) {
        MVHTTPHeadRequest request(url("/personal"));
        request.addHeader("Connection", "keep-alive");
        ASSERT_TRUE(session->perform(&request, error)) << error.message();
        EXPECT_EQ(request.responseStatus(), 200);
    }
    // The watch counts connections, so three requests with a count of 1 mean that the second and
    // third reused the first one's connection.
    EXPECT_EQ(watch.connectionCount(), 1);
    EXPECT_EQ(logger.count("[HTTP] New session"), 1);
    EXPECT_EQ(logger.count("[HTTP] Request: " + url("/personal") + " (MVHTTPHeadRequest)"), 3);
    // The expected text stops before the elapsed time, which differs from run to run. A HEAD reply
    // has no body, hence length 0.
    EXPECT_EQ(logger.count("[HTTP] Response: 200 <length = 0, time = "), 3);

    // The watch closes a connection that asks for it; the handle stays.
    MVHTTPHeadRequest closing(url("/personal"));
    closing.addHeader("Connection", "close");
    ASSERT_TRUE(session->perform(&closing, error));
    MVHTTPHeadRequest reopened(url("/personal"));
    ASSERT_TRUE(session->perform(&reopened, error));
    // The closing request still travels on the first connection. Only the one after it has to
    // connect again, so the count goes from 1 to 2 while the handle count stays at 1.
    EXPECT_EQ(watch.connectionCount(), 2);
    EXPECT_EQ(logger.count("[HTTP] New session"), 1);

    // Unlike a closed connection, reset() gives up the handle itself. The next perform() creates a
    // new one, which raises both counts: two sessions, three connections.
    session->reset();
    EXPECT_EQ(logger.count("[HTTP] Finishing session..."), 1);
    MVHTTPHeadRequest again(url("/personal"));
    ASSERT_TRUE(session->perform(&again, error));
    EXPECT_EQ(logger.count("[HTTP] New session"), 2);
    EXPECT_EQ(watch.connectionCount(), 3);
}

TEST_F(MVHTTPSessionTest, NothingToDoDoesNothing) {
    auto session = makeSession(true);
    // The code starts out as Cancelled, so Success below can only come from perform() overwriting
    // it. A null request returns false together with Success: false alone does not mean that an
    // error was set.
    std::error_code error = make_error_code(MVHTTPError::Cancelled);
    EXPECT_FALSE(session->perform(nullptr, error));
    EXPECT_EQ(error, make_error_code(MVHTTPError::Success));
    // A default or cleared std::error_code belongs to the system category, so this holds only if
    // perform() assigned a code of the HTTP category.
    EXPECT_EQ(&error.category(), &httpErrorCategory());

    // Resetting before the first request, and twice in a row, finds no handle to finish. Nothing
    // is logged even in verbose mode, which also shows that constructing a session logs nothing.
    session->reset();
    session->reset();
    EXPECT_TRUE(logger.lines().empty());
    EXPECT_EQ(watch.connectionCount(), 0);
}

TEST_F(MVHTTPSessionTest, ErrorStatusesAreTransportSuccesses) {
    auto session = makeSession(false);
    std::error_code error;
    watch.failNext(1, 500, "broken");
    MVHTTPGetRequest failed(url("/personal"));
    // perform() returns true once a complete reply has arrived, whatever its status. Callers have
    // to look at responseStatus() themselves to notice a 500 or a 404.
    EXPECT_TRUE(session->perform(&failed, error));
    EXPECT_EQ(failed.responseStatus(), 500);
    EXPECT_EQ(std::string(failed.responseBody().begin(), failed.responseBody().end()), "broken");

    MVHTTPGetRequest missing(url("/personal/none"));
    EXPECT_TRUE(session->perform(&missing, error));
    EXPECT_EQ(missing.responseStatus(), 404);
    EXPECT_TRUE(logger.contains("[HTTP] Response: 404 <length = 9, time = "));
}

TEST_F(MVHTTPSessionTest, VerboseLoggingGoesThroughTheLogger) {
    // Uploads three bytes and hands back the logger that the request holds afterwards. A quiet
    // session leaves it null, a verbose one passes on its own, and that decides whether the
    // request's "read data" lines appear.
    const auto upload = [&](MVHTTPSession& session, const std::string& path) {
        MVHTTPStreamedPutRequest request(url(path), std::make_shared<testsupport::MemoryStream>("abc"));
        std::error_code error;
        EXPECT_TRUE(session.perform(&request, error));
        return request.logger();
    };

    auto quiet = makeSession(false);
    EXPECT_EQ(upload(*quiet, "/personal/q.sbc"), nullptr);
    EXPECT_EQ(logger.count("[CURL]"), 0);
    EXPECT_FALSE(logger.contains("read data"));
    // This is the unique_ptr's reset, which destroys the session, not MVHTTPSession::reset().
    quiet.reset();

    auto verbose = makeSession(true);
    EXPECT_EQ(upload(*verbose, "/personal/v.sbc"), &logger);
    EXPECT_EQ(logger.count("[CURL] New session"), 1);
    EXPECT_TRUE(logger.contains("[CURL] PUT /personal/v.sbc HTTP/1.1"));
    EXPECT_TRUE(logger.contains("[CURL] Transfer-Encoding: chunked"));
    EXPECT_TRUE(logger.contains("[CURL] read data: bytes = 3 (3), time = 0.000 (0.000)"));
    EXPECT_TRUE(logger.contains("[CURL] Request finished: total time = "));
    verbose.reset();
    EXPECT_EQ(logger.count("[CURL] Finishing session..."), 1);
    // libcurl's debug text comes with line ends of its own, so they have to be removed before a
    // line reaches the logger.
    for (const std::string& line : logger.lines())
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST_F(MVHTTPSessionTest, CallersFromManyThreadsGetTheirOwnResults) {
    for (int i = 0; i < 8; ++i)
        watch.addFile("/personal/f" + std::to_string(i), "content " + std::to_string(i));
    auto session = makeSession(false);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> callers;
    // Each thread asks for its own file, so a reply delivered to the wrong caller shows up as a
    // body that does not match. The index is captured by value because the loop changes it; the
    // rest is captured by reference and outlives the threads, which are joined below.
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&, i] {
            for (int round = 0; round < 10; ++round) {
                MVHTTPGetRequest request(url("/personal/f" + std::to_string(i)));
                std::error_code error;
                const bool ok = session->perform(&request, error);
                const std::string body(request.responseBody().begin(), request.responseBody().end());
                if (!ok || body != "content " + std::to_string(i))
                    ++mismatches;
                // After its sixth request, thread 0 resets the shared session while the others may
                // be in the middle of theirs. Their transfers must still complete with the right
                // bodies.
                if (round == 5 && i == 0)
                    session->reset();
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(mismatches, 0);
    // 8 threads times 10 rounds make 80 requests: none is lost and none is sent twice because of
    // the reset.
    EXPECT_EQ(watch.requestCount(), 80);
}

TEST_F(MVHTTPSessionTest, BrokenConnectionsAreTransportFailures) {
    auto session = makeSession(false);
    std::error_code error;

    // A reply cut in the middle of its body.
    watch.addFile("/personal/a.sbc", std::string(100000, 'a'));
    watch.dropNextMidBody();
    MVHTTPGetRequest cut(url("/personal/a.sbc"));
    EXPECT_FALSE(session->perform(&cut, error));
    EXPECT_EQ(error, make_error_code(MVHTTPError::TransportFailure));
    // The status line had arrived before the cut, yet a failed transfer leaves the status at 0, so
    // a partial reply cannot be taken for a 200.
    EXPECT_EQ(cut.responseStatus(), 0);
    // 18 is libcurl's CURLE_PARTIAL_FILE: the connection closed before the announced length had
    // arrived.
    EXPECT_TRUE(logger.contains("[HTTP] Response: error = 18 time = "));

    // An upload whose connection the watch drops part-way.
    watch.dropNextMidBody();
    // 16 << 20 is 16 MiB, far more than socket buffers usually hold, so the client is still
    // sending when the connection drops. Whether libcurl notices while writing or while reading
    // depends on timing, hence the two accepted errors.
    MVHTTPSimplePutRequest put(url("/personal/b.sbc"), bodyBytes(std::string(16 << 20, 'b')));
    EXPECT_FALSE(session->perform(&put, error));
    EXPECT_TRUE(error == make_error_code(MVHTTPError::SendFailure) ||
                error == make_error_code(MVHTTPError::TransportFailure))
        << error.message();
    EXPECT_FALSE(watch.exists("/personal/b.sbc"));

    // The handle survives the failures: the next request opens a new connection.
    MVHTTPHeadRequest head(url("/personal"));
    EXPECT_TRUE(session->perform(&head, error));
    EXPECT_EQ(logger.count("[HTTP] New session"), 1);

    // Nobody listening.
    watch.stop();
    MVHTTPHeadRequest refused(url("/personal"));
    EXPECT_FALSE(session->perform(&refused, error));
    EXPECT_EQ(error, make_error_code(MVHTTPError::TransportFailure));
}

TEST_F(MVHTTPSessionTest, RefusedOptionIsASetUpFailure) {
    auto session = makeSession(false);
    std::error_code error;
    // libcurl refuses option strings longer than 8 MB.
    MVHTTPGetRequest huge(url("/personal/") + std::string(9 << 20, 'x'));
    EXPECT_FALSE(session->perform(&huge, error));
    EXPECT_EQ(error, make_error_code(MVHTTPError::RequestNotSetUp));
    EXPECT_EQ(logger.count("[HTTP] Could not setup request " + url("/personal/xxx")), 1);
    EXPECT_EQ(watch.requestCount(), 0);

    // The next request goes out normally.
    MVHTTPGetRequest unsupported("unknown-scheme://127.0.0.1/");
    EXPECT_FALSE(session->perform(&unsupported, error));
    // An unknown scheme passes the set-up and fails only when the transfer runs, so it is reported
    // as a transport failure and not as RequestNotSetUp.
    EXPECT_EQ(error, make_error_code(MVHTTPError::TransportFailure));
    MVHTTPHeadRequest head(url("/personal"));
    EXPECT_TRUE(session->perform(&head, error));
}

TEST_F(MVHTTPSessionTest, SystemProxyIsChosenByTheExactScheme) {
    StandInWatch httpProxy;
    StandInWatch httpsProxy;
    ASSERT_TRUE(httpProxy.start() && httpsProxy.start());
    testsupport::ProxyEnvironment environment(httpProxy.baseUrl(), httpsProxy.baseUrl());

    MVHTTPSessionConfig config;
    config.useSystemProxy = true;
    MVHTTPSession session(config);
    std::error_code error;
    // Names under .invalid never resolve, so this request can succeed only if the name is left to
    // the proxy.
    MVHTTPGetRequest plain("http://watch.invalid/personal");
    EXPECT_TRUE(session.perform(&plain, error));
    MVHTTPGetRequest secure("https://watch.invalid/personal");
    // For https libcurl first asks the proxy for a tunnel with CONNECT. The request fails here,
    // but the proxy has recorded the attempt, and that is what the test reads.
    EXPECT_FALSE(session.perform(&secure, error));

    ASSERT_EQ(httpProxy.requests().size(), 1u);
    // A proxy is sent the whole URL as the target, where a server would get only the path.
    EXPECT_EQ(httpProxy.requests()[0].target, "http://watch.invalid/personal");
    ASSERT_EQ(httpsProxy.requests().size(), 1u);
    EXPECT_EQ(httpsProxy.requests()[0].method, "CONNECT");
    EXPECT_EQ(httpsProxy.requests()[0].target, "watch.invalid:443");

    // Without the system proxy, the variables are not followed either.
    auto direct = makeSession(false);
    MVHTTPHeadRequest head(url("/personal"));
    EXPECT_TRUE(direct->perform(&head, error));
    EXPECT_EQ(head.responseStatus(), 200);
    // Still one request on each proxy, 1 + 1 = 2: the last request went straight to the watch
    // although the proxy variables were set.
    EXPECT_EQ(httpProxy.requestCount() + httpsProxy.requestCount(), 2);
}

TEST_F(MVHTTPSessionTest, OneSystemProxyServesEveryScheme) {
    StandInWatch proxy;
    ASSERT_TRUE(proxy.start());
    testsupport::ProxyEnvironment environment(proxy.baseUrl(), proxy.baseUrl());
    MVHTTPSessionConfig config;
    config.useSystemProxy = true;
    MVHTTPSession session(config);
    std::error_code error;
    MVHTTPGetRequest plain("http://watch.invalid/personal");
    // The results are ignored: only what reached the proxy matters, and it shares one address for
    // both schemes.
    session.perform(&plain, error);
    MVHTTPGetRequest secure("https://watch.invalid/personal");
    session.perform(&secure, error);
    ASSERT_EQ(proxy.requests().size(), 2u);
    EXPECT_EQ(proxy.requests()[1].method, "CONNECT");
}

// A PROPFIND reply read through the session and the reply parser, as the
// watch sends it and as a broken watch might.
TEST_F(MVHTTPSessionTest, PropFindRepliesParse) {
    watch.addFolder("/personal/list");
    watch.addFile("/personal/list/one.sbc", std::string(1024, '1'));
    // The replies now carry absolute URLs as hrefs. The parser is given the same base URL, and the
    // paths expected below come without it.
    watch.setHrefPrefix(watch.baseUrl());
    auto session = makeSession(false);
    const std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<D:propfind xmlns:D=\"DAV:\"><D:prop>"
                                 "<D:resourcetype/><D:getcontentlength/></D:prop></D:propfind>";
    // Depth 1 asks for the folder and its direct children, so this listing yields two entries, the
    // folder first. The transfer itself must succeed on each call, also for the malformed bodies
    // below, where only the parser finds nothing.
    const auto list = [&] {
        MVWebDAVPropFindRequest request(url("/personal/list"), bodyBytes(document));
        request.addHeader("Depth", "1");
        std::error_code error;
        EXPECT_TRUE(session->perform(&request, error));
        return MVPropFindParser(request.responseBody(), watch.baseUrl()).parse();
    };

    const auto entries = list();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path.str(), "/personal/list");
    EXPECT_EQ(entries[0].resourceType->value, 0);
    EXPECT_EQ(entries[1].path.str(), "/personal/list/one.sbc");
    EXPECT_EQ(entries[1].contentLength->value, 1024u);

    for (const char* malformed : {"<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>", "not xml at all", "",
                                  "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"></D:multistatus>"}) {
        // The four bodies are a document cut off inside an element, plain text, an empty body and
        // well-formed XML without any response. All arrive with status 207, and each must give an
        // empty list rather than a partial entry.
        watch.answerNext(207, malformed);
        EXPECT_TRUE(list().empty()) << malformed;
    }
}

}  // namespace
