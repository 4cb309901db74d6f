/*
 * Checks the parts of a request without any transport: the PROPFIND body, the keep-alive header
 * lines, header replacement, the cancellation check made before sending, and the stream wrapper
 * that counts an upload's bytes. Requests are built directly and their public fields compared, so
 * no connection or session is needed. The addresses are only constructor arguments and nothing is
 * contacted.
 */
#include "webdav/InputStreamProxy.h"
#include "tests/support/MemoryStream.h"
#include "webdav/Request.h"
#include "webdav/RequestOptions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using MV::CancellationResult;
using WebDav::Error;

std::string document(int flags) {
    const std::vector<char> bytes = WebDav::propFindDocument(flags);
    return std::string(bytes.begin(), bytes.end());
}

TEST(RequestTest, PropFindDocumentAsksForTheFlaggedPropertiesInOrder) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<D:propfind xmlns:D=\"DAV:\">";
    const std::string basic =
        "<D:resourcetype/><D:getcontenttype/><D:getcontentlength/><D:creationdate/><D:getlastmodified/>";
    const std::string quota = "<D:quota-available-bytes/><D:quota-used-bytes/>";
    // The flags are bits: 1 asks for the basic properties, 2 for the quota ones, and 3 gives both
    // with the basic ones first. With 0 the prop element is still written, but empty.
    const struct {
        int flags;
        std::string properties;
    } cases[] = {
        {0, ""},
        {1, basic},
        {2, quota},
        {3, basic + quota},
    };
    for (const auto& c : cases)
        EXPECT_EQ(document(c.flags), head + "<D:prop>" + c.properties + "</D:prop></D:propfind>") << c.flags;
}

TEST(RequestTest, KeepAliveModesGiveTheirHeaderLines) {
    using Headers = std::map<std::string, std::string>;
    // Modes 1 and 2 give the same lines here, mode 4 pairs close with a timeout, and a mode
    // outside the known ones, such as 7, adds nothing, just like 0.
    const struct {
        int mode;
        Headers headers;
    } cases[] = {
        {0, {}},
        {1, {{"Connection", "keep-alive"}, {"Keep-Alive", "timeout=20"}}},
        {2, {{"Connection", "keep-alive"}, {"Keep-Alive", "timeout=20"}}},
        {3, {{"Connection", "close"}}},
        {4, {{"Connection", "close"}, {"Keep-Alive", "timeout=20"}}},
        {7, {}},
    };
    for (const auto& c : cases) {
        WebDav::HeadRequest request("http://127.0.0.1:8080", "/personal");
        // The 20 is the timeout that must reappear as "timeout=20".
        WebDav::addKeepAliveHeaders(request, WebDav::RequestOptions{c.mode, 20, 3});
        EXPECT_EQ(request.headers, c.headers) << "mode " << c.mode;
    }
}

TEST(RequestTest, SetHeaderIgnoresAnEmptyNameAndKeepsTheLastValue) {
    WebDav::GetRequest request("http://127.0.0.1:8080", "/personal/a.sbc");
    request.setHeader("", "ignored");
    request.setHeader("Depth", "0");
    request.setHeader("Depth", "1");
    EXPECT_EQ(request.headers, (std::map<std::string, std::string>{{"Depth", "1"}}));
}

TEST(RequestTest, OnlyACancellationCallbackStopsARequestBeforeItIsSent) {
    WebDav::DeleteRequest request("http://127.0.0.1:8080", "/personal/a.sbc");
    EXPECT_FALSE(request.cancellationError());
    request.callback = [] { return CancellationResult::Continue; };
    EXPECT_FALSE(request.cancellationError());
    request.callback = [] { return CancellationResult::Cancel; };
    EXPECT_EQ(request.cancellationError(), Error::Cancelled);

    // The streamed upload's callback is its progress, asked only by the transfer.
    WebDav::StreamedPutRequest upload("http://127.0.0.1:8080", "/personal/a.sbc");
    // Counts the progress calls: a callback that would cancel must neither be asked nor make
    // cancellationError() report anything.
    int asked = 0;
    upload.callback = [&asked](uint32_t) {
        ++asked;
        return CancellationResult::Cancel;
    };
    EXPECT_FALSE(upload.cancellationError());
    EXPECT_EQ(asked, 0);
}

TEST(RequestTest, ProxyCountsPositiveReadsSinceItWasOpened) {
    EXPECT_EQ(WebDav::InputStreamProxy::create(nullptr), nullptr);

    // Fails once 250 bytes were delivered.
    auto inner = std::make_shared<testsupport::MemoryStream>(std::string(300, 'x'), 100, 250);
    const auto proxy = WebDav::InputStreamProxy::create(inner);
    char buffer[100];
    ASSERT_TRUE(proxy->open());
    EXPECT_EQ(proxy->read(buffer, 100), 100);
    EXPECT_EQ(proxy->read(buffer, 100), 100);
    // The limit is checked against what was delivered before the read: this one starts at 200,
    // below 250, and is served whole. The next starts at 300 and fails.
    EXPECT_EQ(proxy->read(buffer, 100), 100);
    EXPECT_EQ(proxy->read(buffer, 100), -1);
    // The failed read returned -1 and must not change the total, which stays 3 x 100.
    EXPECT_EQ(proxy->bytesRead(), 300u);

    // Opening again without a close restarts the count at 0, as a repeated upload attempt needs.
    ASSERT_TRUE(proxy->open());
    EXPECT_EQ(proxy->bytesRead(), 0u);
    EXPECT_EQ(proxy->read(buffer, 40), 40);
    EXPECT_EQ(proxy->bytesRead(), 40u);
    EXPECT_EQ(proxy->position(), 40);
    proxy->close();
    // Both opens reach the inner stream, but reopening does not close it in between; the single
    // close is the explicit one.
    EXPECT_EQ(inner->opens(), 2);
    EXPECT_EQ(inner->closes(), 1);
}

}  // namespace
