#include "settings/MVMusicSettings.h"
#include "tests/peers/PskTunnel.h"
#include "tests/peers/StandInWatch.h"
#include "tests/support/MemoryStream.h"
#include "tests/support/TestSupport.h"
#include "webdav/InputStreamProxy.h"
#include "webdav/MVWebDavAPI.h"
#include "webdav/Request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>

namespace {

using MV::CancellationResult;
using testpeers::StandInWatch;
using WebDav::Error;

const char* const kApiKey = "00112233445566778899aabbccddeeff";

// Wraps the enum as an optional int so that it compares directly with the error field of a result.
std::optional<int> error(Error value) {
    return static_cast<int>(value);
}

// A new fixture is built for each test, so the watch's counts start afresh. The api begins without
// a session, and tests that expect traffic must call open first. Being declared after the watch,
// api is destroyed before it.
class MVWebDavAPITest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(watch.start()); }

    template <typename R>
    R request(const WebDav::Path& path) {
        return R(watch.baseUrl(), path);
    }

    // Needs at least one recorded request, because calling back on an empty list is undefined.
    std::string lastTarget() const { return watch.requests().back().target; }

    StandInWatch watch;
    MVWebDavAPI api;
};

TEST_F(MVWebDavAPITest, WithoutASessionNothingIsSent) {
    using Call = std::function<MVHTTPResult(MVWebDavAPI&)>;
    const std::string base = watch.baseUrl();
    auto stream = std::make_shared<testsupport::MemoryStream>("abc");
    const struct {
        const char* name;
        Call call;
    } cases[] = {
        {"DELETE", [&](MVWebDavAPI& a) { return a.deleteResource(WebDav::DeleteRequest(base, "/personal/a")); }},
        {"MKCOL", [&](MVWebDavAPI& a) { return a.makeCollection(WebDav::MakeCollectionRequest(base, "/p/a")); }},
        {"PUT streamed",
         [&](MVWebDavAPI& a) {
             WebDav::StreamedPutRequest put(base, "/personal/a");
             put.stream = WebDav::InputStreamProxy::create(stream);
             return a.putStreamed(put);
         }},
        {"PUT", [&](MVWebDavAPI& a) { return a.putSimple(WebDav::SimplePutRequest(base, "/personal/a")); }},
        {"HEAD", [&](MVWebDavAPI& a) { return a.head(WebDav::HeadRequest(base, "/personal")); }},
        {"GET", [&](MVWebDavAPI& a) { return a.get(WebDav::GetRequest(base, "/personal/a")); }},
        {"PROPFIND", [&](MVWebDavAPI& a) { return a.propFind(WebDav::PropFindRequest(base, "/personal")); }},
    };
    // Neither reset nor close may create a session on an api that was never opened; otherwise the
    // calls below would reach the watch.
    api.reset();
    api.close();
    for (const auto& c : cases) {
        const MVHTTPResult result = c.call(api);
        EXPECT_EQ(result.error, error(Error::ConnectionFailure)) << c.name;
        EXPECT_FALSE(result.response) << c.name;
    }
    // The stream that was opened for the upload is closed again.
    EXPECT_EQ(stream->opens(), 1);
    // The streamed upload opens its stream even though there is no session, so this early failure
    // has to close it too.
    EXPECT_EQ(stream->closes(), 1);

    ASSERT_FALSE(api.open().hasError());
    api.close();
    EXPECT_EQ(api.head(request<WebDav::HeadRequest>("/personal")).error, error(Error::ConnectionFailure));
    EXPECT_EQ(watch.requestCount(), 0);
}

TEST_F(MVWebDavAPITest, SendsToTheEscapedPathAndReportsEveryStatus) {
    ASSERT_FALSE(api.open().hasError());
    watch.addFile("/personal/a b%.sbc", "abc");
    watch.addFile("/personal/a?b#c.sbc", "abc");
    // The target is compared with the text the watch received. In the third row an unescaped #
    // would start a fragment, leaving /personal/t/.., which resolves to /personal; as %23 it stays
    // part of the name and the watch answers 404.
    const struct {
        WebDav::Path path;
        std::string target;
        int status;
    } cases[] = {
        {"/personal/a b%.sbc", "/personal/a%20b%25.sbc", 200},
        // "?", "#" and a backslash belong to the name: no query, fragment or separator
        // may turn it into another resource.
        {"/personal/a?b#c.sbc", "/personal/a%3Fb%23c.sbc", 200},
        {"/personal/t/..#x", "/personal/t/..%23x", 404},
        {"/personal/t/x\\..\\..", "/personal/t/x%5C..%5C..", 404},
        // A path that starts with two slashes stays a path on the watch, not another host.
        {"//other.invalid/x", "//other.invalid/x", 404},
        {WebDav::Path(), "/", 200},
        {"/personal/missing.sbc", "/personal/missing.sbc", 404},
    };
    for (const auto& c : cases) {
        const MVHTTPResult result = api.get(request<WebDav::GetRequest>(c.path));
        EXPECT_FALSE(result.error) << c.path.str();
        ASSERT_TRUE(result.response) << c.path.str();
        EXPECT_EQ(result.response->status, c.status) << c.path.str();
        EXPECT_EQ(lastTarget(), c.target);
    }

    watch.failNext(1, 500, "busy");
    const MVHTTPResult failed = api.get(request<WebDav::GetRequest>("/personal/a b%.sbc"));
    ASSERT_TRUE(failed.response);
    EXPECT_EQ(failed.response->status, 500);
    EXPECT_EQ(std::string(failed.response->body.begin(), failed.response->body.end()), "busy");
}

TEST_F(MVWebDavAPITest, SendsTheRequestsBodiesAndHeaders) {
    ASSERT_FALSE(api.open().hasError());
    auto propFind = request<WebDav::PropFindRequest>("/personal");
    propFind.body = WebDav::propFindDocument(WebDav::PropFindBasicProperties);
    // Depth 0 asks for the resource alone, without its children, which is why the parsed list
    // below has exactly one entry.
    propFind.setHeader("Depth", "0");
    propFind.setHeader("Content-Type", "application/xml; charset=UTF-8");
    const MVHTTPResult listed = api.propFind(propFind);
    ASSERT_TRUE(listed.response);
    EXPECT_EQ(listed.response->status, 207);
    const auto recorded = watch.requests().back();
    EXPECT_EQ(recorded.method, "PROPFIND");
    EXPECT_EQ(recorded.headers.at("depth"), "0");
    EXPECT_EQ(recorded.body, std::string(propFind.body.begin(), propFind.body.end()));

    const auto entries = api.parsePropFind(watch.baseUrl(), listed.response->body);
    ASSERT_TRUE(entries.hasValue());
    ASSERT_EQ(entries.value().size(), 1u);
    EXPECT_EQ(entries.value()[0].path.str(), "/personal");
    // An empty body parses to an empty list with a value present, not to an error.
    EXPECT_TRUE(api.parsePropFind(watch.baseUrl(), {}).value().empty());

    auto put = request<WebDav::SimplePutRequest>("/personal/list.jspf");
    put.body = {'{', '}'};
    EXPECT_EQ(api.putSimple(put).response->status, 201);
    EXPECT_EQ(watch.fileContent("/personal/list.jspf"), "{}");
    EXPECT_EQ(api.makeCollection(request<WebDav::MakeCollectionRequest>("/personal/f")).response->status, 201);
    EXPECT_EQ(api.head(request<WebDav::HeadRequest>("/personal/list.jspf")).response->status, 200);
    EXPECT_EQ(api.deleteResource(request<WebDav::DeleteRequest>("/personal/list.jspf")).response->status, 204);
    EXPECT_FALSE(watch.exists("/personal/list.jspf"));
    // The five requests above share one connection, so the session must keep it open between
    // calls.
    EXPECT_EQ(watch.connectionCount(), 1);
}

TEST_F(MVWebDavAPITest, StreamedUploadReportsTheRunningCountAndItsStreamFailures) {
    ASSERT_FALSE(api.open().hasError());
    const std::string bytes(1 << 20, 's');
    auto upload = request<WebDav::StreamedPutRequest>("/personal/a.sbc");
    upload.stream = WebDav::InputStreamProxy::create(std::make_shared<testsupport::MemoryStream>(bytes, 4096));
    // Guards counts in case the callback runs on another thread. The checks after putStreamed read
    // the list without the lock, so they rely on no callback coming after the call returns.
    std::mutex mutex;
    std::vector<uint32_t> counts;
    upload.callback = [&](uint32_t count) {
        std::lock_guard<std::mutex> lock(mutex);
        counts.push_back(count);
        return CancellationResult::Continue;
    };
    const MVHTTPResult stored = api.putStreamed(upload);
    ASSERT_TRUE(stored.response);
    EXPECT_EQ(stored.response->status, 201);
    EXPECT_EQ(watch.fileContent("/personal/a.sbc"), bytes);
    ASSERT_FALSE(counts.empty());
    // The callback receives a running total, which may repeat but must not shrink. The last count
    // need not equal the file size, so the full length is checked on the stream instead.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_GT(counts.back(), 4096u);
    EXPECT_EQ(upload.stream->bytesRead(), bytes.size());

    // A stream that does not open: the watch is not contacted.
    class Unopenable : public testsupport::MemoryStream {
    public:
        Unopenable() : MemoryStream("abc") {}
        bool open() override { return false; }
    };
    const int sent = watch.requestCount();
    auto refused = request<WebDav::StreamedPutRequest>("/personal/b.sbc");
    refused.stream = WebDav::InputStreamProxy::create(std::make_shared<Unopenable>());
    EXPECT_EQ(api.putStreamed(refused).error, error(Error::TransferFailed));
    EXPECT_EQ(watch.requestCount(), sent);

    // A stream that fails while it is read.
    auto broken = request<WebDav::StreamedPutRequest>("/personal/c.sbc");
    broken.stream = WebDav::InputStreamProxy::create(std::make_shared<testsupport::MemoryStream>(bytes, 4096, 8192));
    EXPECT_EQ(api.putStreamed(broken).error, error(Error::TransferFailed));
    EXPECT_FALSE(watch.exists("/personal/c.sbc"));
}

TEST_F(MVWebDavAPITest, CancellationAndDroppedConnectionsMapToTheirErrors) {
    ASSERT_FALSE(api.open().hasError());
    watch.addFile("/personal/a.sbc", "abc");
    // The delay must outlast the cancellation, or the answer could arrive first and the get would
    // succeed.
    watch.delayNext(std::chrono::seconds(30));
    auto slow = request<WebDav::GetRequest>("/personal/a.sbc");
    // Cancelled once the watch has the request and sits on its answer.
    slow.callback = [&] {
        // Works because this is the test's first request: after an earlier one the count would
        // already be above zero and the callback would cancel at once. It has to be called while
        // no answer is arriving.
        return watch.requestCount() > 0 ? CancellationResult::Cancel : CancellationResult::Continue;
    };
    EXPECT_EQ(api.get(slow).error, error(Error::Cancelled));

    // The watch closes the connection in the middle of a PUT's body.
    watch.dropNextMidBody();
    auto put = request<WebDav::SimplePutRequest>("/personal/b.sbc");
    // 16 MiB keeps the body in transit when the connection closes; a small one could fit into
    // socket buffers and be handed over in one go.
    put.body.assign(16 << 20, 'b');
    const std::optional<int> dropped = api.putSimple(put).error;
    // Either code is accepted, as the moment at which the client notices the closed connection can
    // vary.
    EXPECT_TRUE(dropped == error(Error::UploadFailed) || dropped == error(Error::ConnectionFailure));
    EXPECT_FALSE(watch.exists("/personal/b.sbc"));

    watch.stop();
    EXPECT_EQ(api.head(request<WebDav::HeadRequest>("/personal")).error, error(Error::ConnectionFailure));
}

TEST_F(MVWebDavAPITest, OpenAndResetStartAFreshConnection) {
    ASSERT_FALSE(api.open().hasError());
    EXPECT_EQ(api.head(request<WebDav::HeadRequest>("/personal")).response->status, 200);
    EXPECT_EQ(api.head(request<WebDav::HeadRequest>("/personal")).response->status, 200);
    EXPECT_EQ(watch.connectionCount(), 1);
    // Calling open on an open session replaces its connection, so the count goes from 1 to 2. The
    // reset below does the same without a second open, giving 3.
    ASSERT_FALSE(api.open().hasError());
    EXPECT_EQ(api.head(request<WebDav::HeadRequest>("/personal")).response->status, 200);
    EXPECT_EQ(watch.connectionCount(), 2);
    api.reset();
    EXPECT_EQ(api.head(request<WebDav::HeadRequest>("/personal")).response->status, 200);
    EXPECT_EQ(watch.connectionCount(), 3);
}

TEST_F(MVWebDavAPITest, SpeaksTlsWithTheRequestsKey) {
    testpeers::PskTunnel tunnel(watch.port(), kApiKey);
    // Checked before the tunnel starts, so a machine without the program skips the test instead of
    // failing it.
    if (testsupport::findProgram("stunnel4").empty())
        GTEST_SKIP() << "stunnel4 is not installed";
    ASSERT_TRUE(tunnel.start()) << tunnel.logText();
    ASSERT_FALSE(api.open().hasError());

    WebDav::HeadRequest head(tunnel.baseUrl(), "/personal");
    head.psk = kApiKey;
    const MVHTTPResult reached = api.head(head);
    ASSERT_TRUE(reached.response);
    EXPECT_EQ(reached.response->status, 200);

    // A refused handshake is a connection failure, which the sender tries again.
    api.reset();
    // The reset drops the connection made with the right key. Without it, the next request might
    // reuse that connection and the wrong key would not be tried.
    head.psk = "ffeeddccbbaa99887766554433221100";
    EXPECT_EQ(api.head(head).error, error(Error::ConnectionFailure));
}

// Streamed requests have 0 in place of the overall limit of 10 and a low-speed time of 25 instead,
// with or without a key.
TEST(MVWebDavAPIOptionsTest, TimeLimitsByKindOfRequest) {
    const struct {
        const char* name;
        MVHTTPRequestOptions options;
        int timeout;
        int lowSpeedTime;
        const char* psk;
    } cases[] = {
        {"plain", MVWebDavAPI::requestOptions(""), 10, 0, ""},
        {"streamed plain", MVWebDavAPI::streamedRequestOptions(""), 0, 25, ""},
        {"streamed with key", MVWebDavAPI::streamedRequestOptions(kApiKey), 0, 25, kApiKey},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.options.followLocation) << c.name;
        EXPECT_EQ(c.options.timeoutSeconds, c.timeout) << c.name;
        EXPECT_EQ(c.options.lowSpeedTimeSeconds, c.lowSpeedTime) << c.name;
        EXPECT_EQ(c.options.psk, c.psk) << c.name;
    }
}

// The TLS time limit is read once per process, so each case runs in a
// process of its own.
void expectTlsTimeout(std::optional<uint32_t> setting, int expected) {
    if (setting)
        MVMusicSettings::instance().writeDword("requestTimeoutForTLS", *setting);
    const MVHTTPRequestOptions first = MVWebDavAPI::requestOptions(kApiKey);
    // 99 differs from each value the callers expect, so the second call can match only if the
    // setting is not read again.
    MVMusicSettings::instance().writeDword("requestTimeoutForTLS", 99);
    const MVHTTPRequestOptions later = MVWebDavAPI::requestOptions(kApiKey);
    const bool right = first.timeoutSeconds == expected && later.timeoutSeconds == expected &&
                       first.lowSpeedTimeSeconds == 0 && first.psk == kApiKey;
    std::error_code ignored;
    // std::exit does not return to the caller, so the test directory is removed here. The error
    // code overload keeps a failed removal from throwing and replacing the exit code, which
    // carries the verdict to the parent process.
    std::filesystem::remove_all(testsupport::root(), ignored);
    std::exit(right ? 0 : 1);
}

TEST(MVWebDavAPIOptionsTest, TlsTimeLimitIsTheSettingReadOnce) {
    // In this style the child starts the program afresh instead of carrying on from a fork of the
    // running one, so no earlier test can have caused the setting to be read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(expectTlsTimeout(std::nullopt, 40), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(expectTlsTimeout(7, 7), testing::ExitedWithCode(0), "");
    // An explicit 0 is kept and not replaced by the default of 40.
    EXPECT_EXIT(expectTlsTimeout(0, 0), testing::ExitedWithCode(0), "");
}

}  // namespace
