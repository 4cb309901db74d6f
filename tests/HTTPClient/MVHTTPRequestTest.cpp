#include "HTTPClient/MVHTTPError.h"
#include "HTTPClient/MVHTTPGetRequest.h"
#include "HTTPClient/MVHTTPHeadRequest.h"
#include "HTTPClient/MVHTTPSession.h"
#include "HTTPClient/MVHTTPSimplePostRequest.h"
#include "HTTPClient/MVHTTPSimplePutRequest.h"
#include "HTTPClient/MVHTTPStreamedPostRequest.h"
#include "HTTPClient/MVHTTPStreamedPutRequest.h"
#include "HTTPClient/MVWebDAVDeleteRequest.h"
#include "HTTPClient/MVWebDAVMakeCollectionRequest.h"
#include "HTTPClient/MVWebDAVPropFindRequest.h"
#include "tests/peers/StandInWatch.h"
#include "tests/support/MemoryStream.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace {

using testsupport::MemoryStream;
using testpeers::StandInWatch;

// Keeps the bytes without adding a terminating zero, so lengths on the wire match the text.
std::vector<char> bytes(const std::string& text) {
    return std::vector<char>(text.begin(), text.end());
}

std::string text(const std::vector<char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class MVHTTPRequestTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test talks to a watch that did
    // not start.
    void SetUp() override { ASSERT_TRUE(watch.start()); }

    std::string url(const std::string& path) const { return watch.baseUrl() + path; }

    // The returned error tells only whether the transfer itself worked. A reply of 404 or 405 is a
    // completed transfer and gives no error, so tests check responseStatus separately.
    std::error_code run(MVHTTPRequest& request) {
        std::error_code error;
        session.perform(&request, error);
        return error;
    }

    // Declared before the session and so destroyed after it: the session goes while the watch
    // still exists.
    StandInWatch watch;
    MVHTTPSession session{MVHTTPSessionConfig{}};
};

TEST(MVHTTPRequestDescribeTest, NeverShowsTheKey) {
    const std::string key = "00112233445566778899aabbccddeeff";
    struct Case {
        std::function<std::unique_ptr<MVHTTPRequest>()> make;
        std::string psk;
        std::string described;
    } cases[] = {
        {[] { return std::make_unique<MVHTTPHeadRequest>("http://w:8080/personal"); }, key,
         "http://w:8080/personal (MVHTTPHeadRequest)"},
        {[] { return std::make_unique<MVWebDAVPropFindRequest>("HTTPS://w:443/personal", bytes("<x/>")); }, key,
         "HTTPS://w:443/personal <psk=<!-- psk omitted from log -->> (MVWebDAVPropFindRequest)"},
        {[] { return std::make_unique<MVHTTPGetRequest>("https://w/a"); }, "",
         "https://w/a <psk=<!-- psk omitted from log -->> (MVHTTPGetRequest)"},
        {[] { return std::make_unique<MVHTTPGetRequest>("https://w/a"); }, "abcdefgh",
         "https://w/a <psk=<!-- psk omitted from log -->> (MVHTTPGetRequest)"},
        {[] { return std::make_unique<MVHTTPStreamedPutRequest>("https://w/a", nullptr); }, key,
         "https://w/a <psk=<!-- psk omitted from log -->> (MVHTTPStreamedPutRequest)"},
    };
    // Plain http shows no key part even though a key is set. For https the same marker appears
    // whether the key is empty, 8 or 32 characters long, so the text does not tell them apart. The
    // upper-case "HTTPS" case shows that the scheme is matched without regard to case and printed
    // as given.
    for (const Case& c : cases) {
        auto request = c.make();
        MVHTTPRequestOptions options;
        options.psk = c.psk;
        request->setOptions(options);
        const std::string described = request->describe();
        EXPECT_EQ(described, c.described);
        // An empty key has to be skipped: searching for an empty string succeeds at position 0 and
        // would fail the check.
        if (!c.psk.empty()) {
            // Looks for the first and last four characters too, so that a shortened key is caught
            // as well as a full one. For "abcdefgh" these are "abcd" and "efgh".
            EXPECT_EQ(described.find(c.psk.substr(0, 4)), std::string::npos) << described;
            EXPECT_EQ(described.find(c.psk.substr(c.psk.size() - 4)), std::string::npos) << described;
        }
    }
}

// A body alone does not make an upload: both POST classes and PROPFIND carry one and still answer
// false.
TEST(MVHTTPRequestDescribeTest, OnlyThePutClassesAreUploads) {
    auto stream = std::make_shared<MemoryStream>("");
    EXPECT_FALSE(MVHTTPGetRequest("http://w/").isUpload());
    EXPECT_FALSE(MVHTTPHeadRequest("http://w/").isUpload());
    EXPECT_FALSE(MVWebDAVDeleteRequest("http://w/").isUpload());
    EXPECT_FALSE(MVWebDAVMakeCollectionRequest("http://w/").isUpload());
    EXPECT_FALSE(MVHTTPSimplePostRequest("http://w/", bytes("x")).isUpload());
    EXPECT_FALSE(MVWebDAVPropFindRequest("http://w/", bytes("x")).isUpload());
    EXPECT_FALSE(MVHTTPStreamedPostRequest("http://w/", stream).isUpload());
    EXPECT_TRUE(MVHTTPSimplePutRequest("http://w/", bytes("x")).isUpload());
    EXPECT_TRUE(MVHTTPStreamedPutRequest("http://w/", stream).isUpload());
}

// The second "Connection" changes nothing, and a header with an empty name is dropped without an
// error. A caller therefore cannot replace a header that is already set by adding it again.
TEST(MVHTTPRequestDescribeTest, HeadersKeepTheirFirstValue) {
    MVHTTPGetRequest request("http://w/");
    request.addHeader("Connection", "keep-alive");
    request.addHeader("Connection", "close");
    request.addHeader("", "ignored");
    EXPECT_EQ(request.headers(), (std::map<std::string, std::string>{{"Connection", "keep-alive"}}));

    MVHTTPStreamedPutRequest streamed("http://w/", nullptr);
    // The streamed PUT brings these two headers itself, even without a stream. The empty "Expect"
    // is an instruction to leave that header out, not a value to send.
    EXPECT_EQ(streamed.headers(),
              (std::map<std::string, std::string>{{"Expect", ""}, {"Transfer-Encoding", "chunked"}}));

    // A request nobody configured follows no redirects and has no time limits, and its status
    // stays 0 until a reply arrives.
    const MVHTTPRequestOptions defaults = request.options();
    EXPECT_FALSE(defaults.followLocation);
    EXPECT_EQ(defaults.timeoutSeconds, 0);
    EXPECT_EQ(defaults.lowSpeedTimeSeconds, 0);
    EXPECT_TRUE(defaults.psk.empty());
    EXPECT_EQ(request.responseStatus(), 0);
    EXPECT_EQ(request.logger(), nullptr);
}

// Each class sends its method and body as the watch sees them.
TEST_F(MVHTTPRequestTest, EachClassSendsItsMethodAndBody) {
    watch.addFile("/personal/old.sbc", "old bytes");
    watch.addFile("/personal/gone.sbc", "x");
    // Larger than one piece: 300000 bytes in pieces of 7000 take 43 reads, the last one of 6000
    // bytes, so the body has to be put together from many reads.
    auto stream = std::make_shared<MemoryStream>(std::string(300000, 's'), 7000);
    struct Case {
        std::shared_ptr<MVHTTPRequest> request;
        std::string method;
        std::string body;
        uint16_t status;
        std::string responseBody;
    } cases[] = {
        {std::make_shared<MVHTTPGetRequest>(url("/personal/old.sbc")), "GET", "", 200, "old bytes"},
        {std::make_shared<MVHTTPHeadRequest>(url("/personal")), "HEAD", "", 200, ""},
        {std::make_shared<MVWebDAVMakeCollectionRequest>(url("/personal/new")), "MKCOL", "", 201, ""},
        {std::make_shared<MVHTTPSimplePutRequest>(url("/personal/new/a.jspf"), bytes("{}")), "PUT", "{}", 201, ""},
        {std::make_shared<MVHTTPStreamedPutRequest>(url("/personal/new/b.sbc"), stream), "PUT",
         std::string(300000, 's'), 201, ""},
        {std::make_shared<MVWebDAVDeleteRequest>(url("/personal/gone.sbc")), "DELETE", "", 204, ""},
        {std::make_shared<MVHTTPSimplePostRequest>(url("/personal/p"), bytes("posted")), "POST", "posted", 405, ""},
        {std::make_shared<MVHTTPStreamedPostRequest>(url("/personal/p"), std::make_shared<MemoryStream>("streamed")),
         "POST", "streamed", 405, ""},
    };
    // The order of the cases matters. MKCOL creates /personal/new before the two PUTs store files
    // in it; without the folder the watch would answer 404. All cases share one session, so each
    // request also follows an earlier one of another kind.
    for (Case& c : cases) {
        ASSERT_FALSE(run(*c.request)) << c.method;
        EXPECT_EQ(c.request->responseStatus(), c.status) << c.method;
        EXPECT_EQ(text(c.request->responseBody()), c.responseBody) << c.method;
        // Requests run one at a time, so the last one recorded belongs to this case. The POSTs are
        // answered 405, yet their bodies must have arrived in full.
        const StandInWatch::RecordedRequest seen = watch.requests().back();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.body, c.body) << c.method;
    }
    // Besides the recorded requests, the watch's files are checked, which shows that the PUTs and
    // the DELETE took effect.
    EXPECT_EQ(watch.fileContent("/personal/new/a.jspf"), "{}");
    EXPECT_EQ(watch.fileContent("/personal/new/b.sbc"), std::string(300000, 's'));
    EXPECT_FALSE(watch.exists("/personal/gone.sbc"));
    EXPECT_EQ(stream->opens(), 0);  // opening is the caller's job
}

// The statuses the rest of the client relies on the watch to give.
TEST_F(MVHTTPRequestTest, StandInAnswersAsTheWatch) {
    // The tree has two levels below the folder, so that Depth 1 can be told from a full listing
    // and deletion can be seen to reach the nested file.
    watch.addFolder("/personal/full");
    watch.addFile("/personal/full/a.sbc", "a");
    watch.addFolder("/personal/full/inner");
    watch.addFile("/personal/full/inner/b.sbc", "b");
    const std::string emptyProp = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                                  "<D:propfind xmlns:D=\"DAV:\"><D:prop></D:prop></D:propfind>";
    struct Case {
        std::shared_ptr<MVHTTPRequest> request;
        std::string depth;
        uint16_t status;
        size_t responses;  // PROPFIND only
    } cases[] = {
        {std::make_shared<MVHTTPHeadRequest>(url("/personal")), "", 200, 0},
        {std::make_shared<MVHTTPHeadRequest>(url("/personal/none")), "", 404, 0},
        {std::make_shared<MVWebDAVPropFindRequest>(url("/personal/full"), bytes(emptyProp)), "0", 207, 1},
        {std::make_shared<MVWebDAVPropFindRequest>(url("/personal/full"), bytes(emptyProp)), "1", 207, 3},
        {std::make_shared<MVWebDAVPropFindRequest>(url("/personal/full/a.sbc"), bytes(emptyProp)), "1", 207, 1},
        {std::make_shared<MVWebDAVPropFindRequest>(url("/personal/none"), bytes(emptyProp)), "0", 404, 0},
        {std::make_shared<MVHTTPSimplePutRequest>(url("/personal/none/a.sbc"), bytes("x")), "", 404, 0},
        {std::make_shared<MVHTTPSimplePutRequest>(url("/personal/full/a.sbc"), bytes("new")), "", 204, 0},
        {std::make_shared<MVHTTPSimplePutRequest>(url("/personal/full"), bytes("x")), "", 405, 0},
        {std::make_shared<MVWebDAVMakeCollectionRequest>(url("/personal/full")), "", 405, 0},
        {std::make_shared<MVWebDAVMakeCollectionRequest>(url("/personal/none/deeper")), "", 409, 0},
        {std::make_shared<MVHTTPGetRequest>(url("/personal/none")), "", 404, 0},
        {std::make_shared<MVWebDAVDeleteRequest>(url("/personal/full")), "", 204, 0},
        {std::make_shared<MVWebDAVDeleteRequest>(url("/personal/full")), "", 404, 0},
    };
    // The cases run in order against one tree. PUT on the existing a.sbc gives 204, where a new
    // file would give 201. The folder is deleted near the end, after the cases that need it, and
    // the same DELETE repeated then finds nothing and gives 404.
    for (Case& c : cases) {
        // Only the PROPFIND cases name a depth; the others are sent without the header.
        if (!c.depth.empty())
            c.request->addHeader("Depth", c.depth);
        ASSERT_FALSE(run(*c.request)) << c.request->describe();
        EXPECT_EQ(c.request->responseStatus(), c.status) << c.request->describe();
        // Counts the entries of the listing. Depth 1 on /personal/full gives 3: the folder itself,
        // a.sbc and inner, but not inner/b.sbc. On a file it gives 1, the file alone.
        if (c.responses) {
            const std::string reply = text(c.request->responseBody());
            size_t count = 0;
            for (size_t at = reply.find("<D:response>"); at != std::string::npos; at = reply.find("<D:response>", at + 1))
                ++count;
            EXPECT_EQ(count, c.responses) << c.request->describe();
        }
    }
    // Deleting the folder took its nested content along and left the parent in place.
    EXPECT_FALSE(watch.exists("/personal/full/inner/b.sbc"));
    EXPECT_TRUE(watch.exists("/personal"));
}

TEST_F(MVHTTPRequestTest, PropFindSendsItsDocument) {
    const std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                                 "<D:propfind xmlns:D=\"DAV:\"><D:prop></D:prop></D:propfind>";
    MVWebDAVPropFindRequest request(url("/personal"), bytes(document));
    request.addHeader("Depth", "0");
    ASSERT_FALSE(run(request));
    EXPECT_EQ(request.responseStatus(), 207);
    // The request names "/personal" without a final slash, while the reply names the folder with
    // one. Code that compares the two paths has to allow for that.
    EXPECT_NE(text(request.responseBody()).find("<D:href>/personal/</D:href>"), std::string::npos);
    const auto seen = watch.requests().back();
    EXPECT_EQ(seen.method, "PROPFIND");
    EXPECT_EQ(seen.body, document);
    // The watch records header names in lower case, whatever case they were sent in.
    EXPECT_EQ(seen.headers.at("depth"), "0");
}

TEST_F(MVHTTPRequestTest, HeaderLinesOnTheWire) {
    auto put = std::make_shared<MVHTTPStreamedPutRequest>(url("/personal/c.sbc"), std::make_shared<MemoryStream>("c"));
    put->addHeader("Connection", "keep-alive");
    put->addHeader("Keep-Alive", "timeout=20");
    put->addHeader("Connection", "close");
    ASSERT_FALSE(run(*put));
    // A copy, so the lookups with [] below, which insert missing names, do not touch the watch's
    // record.
    auto headers = watch.requests().back().headers;
    EXPECT_EQ(headers["connection"], "keep-alive");
    EXPECT_EQ(headers["keep-alive"], "timeout=20");
    EXPECT_EQ(headers["transfer-encoding"], "chunked");
    // The request's empty "Expect" entry must keep the header off the wire, and not send it with
    // an empty value.
    EXPECT_EQ(headers.count("expect"), 0u);
    // A chunked body has no length announced in advance; the two headers exclude each other.
    EXPECT_EQ(headers.count("content-length"), 0u);

    // An empty value removes even a header libcurl would send by itself.
    MVHTTPGetRequest get(url("/personal"));
    get.addHeader("Accept", "");
    ASSERT_FALSE(run(get));
    EXPECT_EQ(watch.requests().back().headers.count("accept"), 0u);
}

TEST_F(MVHTTPRequestTest, EmptyStreamSendsAnEmptyChunkedBody) {
    auto stream = std::make_shared<MemoryStream>("");
    {
        // The inner block ends the request's life before the test does, so the stream can be
        // checked both while the request exists and after it is gone.
        MVHTTPStreamedPutRequest request(url("/personal/empty.sbc"), stream);
        ASSERT_FALSE(run(request));
        EXPECT_EQ(request.responseStatus(), 201);
        EXPECT_EQ(request.totalBytesRead(), 0u);
        EXPECT_EQ(stream->closes(), 0);
    }
    // The request closes its stream when it goes.
    EXPECT_EQ(stream->closes(), 1);
    // The file exists and is empty: a stream without bytes still makes a complete PUT, not a
    // missing body.
    EXPECT_EQ(watch.fileContent("/personal/empty.sbc"), "");
    EXPECT_EQ(watch.requests().back().headers["transfer-encoding"], "chunked");
}

TEST_F(MVHTTPRequestTest, StreamFailureIsABodyReadFailure) {
    // Tells the watch to keep the part of a broken upload it received, so that the test can look
    // at it below.
    watch.keepTruncatedPuts(true);
    // Gives 1000 bytes at a time and fails once 5000 are delivered, so 5 of 100 pieces are read.
    auto stream = std::make_shared<MemoryStream>(std::string(100000, 'x'), 1000, 5000);
    MVHTTPStreamedPutRequest request(url("/personal/broken.sbc"), stream);
    // The failing stream must be reported as such, not as a general transport failure. No reply
    // was read, so the status stays 0, while the byte count still tells how far the stream got.
    EXPECT_EQ(run(request), make_error_code(MVHTTPError::BodyReadFailure));
    EXPECT_EQ(request.responseStatus(), 0);
    EXPECT_EQ(request.totalBytesRead(), 5000u);
    // The watch never got a complete body, and keeps what arrived.
    ASSERT_TRUE(testsupport::waitFor([&] { return !watch.requests().empty(); }));
    EXPECT_FALSE(watch.requests().back().complete);
    // Must be a fatal check, since the next line dereferences the result.
    ASSERT_TRUE(watch.fileContent("/personal/broken.sbc"));
    // Only an upper limit: bytes read from the stream need not all have reached the watch before
    // the transfer broke off.
    EXPECT_LE(watch.fileContent("/personal/broken.sbc")->size(), 5000u);
}

TEST_F(MVHTTPRequestTest, TransferCallbackCancels) {
    // 8 MiB, large enough for the callback to be called a third time before the download is
    // complete.
    watch.addFile("/personal/big.sbc", std::string(8 << 20, 'b'));
    std::atomic<int> calls{0};
    MVHTTPGetRequest request(url("/personal/big.sbc"));
    request.setTransferCallback([&](uint64_t, uint64_t) {
        // The first two calls let the transfer go on and the third cancels it.
        return ++calls > 2 ? MV::CancellationResult::Cancel : MV::CancellationResult::Continue;
    });
    EXPECT_EQ(run(request), make_error_code(MVHTTPError::Cancelled));
    // A cancelled request shows neither status nor body, even if part of the reply had arrived.
    EXPECT_EQ(request.responseStatus(), 0);
    EXPECT_TRUE(request.responseBody().empty());

    // An upload reports its bytes sent so far.
    uint64_t lastSent = 0;
    MVHTTPSimplePutRequest put(url("/personal/p.sbc"), bytes(std::string(100000, 'p')));
    put.setTransferCallback([&](uint64_t, uint64_t sent) {
        // Each call overwrites the value, so after the transfer it holds the last report, which
        // must be the full body size.
        lastSent = sent;
        return MV::CancellationResult::Continue;
    });
    ASSERT_FALSE(run(put));
    EXPECT_EQ(lastSent, 100000u);
}

TEST_F(MVHTTPRequestTest, TimeoutLimitsTheWholeTransfer) {
    // Far longer than the limit of one second, so the request can only end in time by its own
    // limit.
    watch.delayNext(std::chrono::seconds(30));
    MVHTTPGetRequest limited(url("/personal"));
    MVHTTPRequestOptions options;
    options.timeoutSeconds = 1;
    limited.setOptions(options);
    EXPECT_EQ(run(limited), make_error_code(MVHTTPError::TransportFailure));

    // Zero or a negative value sets no limit.
    for (int timeout : {0, -5}) {
        // Waits longer than the one second used above: if zero or -5 were taken as a very short
        // limit, or the earlier limit still applied, the request would fail.
        watch.delayNext(std::chrono::milliseconds(1500));
        MVHTTPGetRequest unlimited(url("/personal"));
        options.timeoutSeconds = timeout;
        unlimited.setOptions(options);
        EXPECT_FALSE(run(unlimited)) << timeout;
        EXPECT_EQ(unlimited.responseStatus(), 200);
    }
}

// The watch stops taking the body and the stream never ends, so the upload cannot finish by
// itself. timeoutSeconds stays 0, which leaves the low-speed limit of 2 seconds to end it. The
// result is the same TransportFailure as for the overall limit, so callers cannot tell the two
// apart by the error.
TEST_F(MVHTTPRequestTest, LowSpeedLimitAbortsAStalledUpload) {
    watch.stallNextBody(std::chrono::minutes(5));
    MVHTTPStreamedPutRequest request(url("/personal/stalled.sbc"), std::make_shared<testsupport::EndlessStream>());
    MVHTTPRequestOptions options;
    options.lowSpeedTimeSeconds = 2;
    request.setOptions(options);
    EXPECT_EQ(run(request), make_error_code(MVHTTPError::TransportFailure));
}

}  // namespace
