#include "tests/peers/PskTunnel.h"
#include "tests/peers/StandInWatch.h"
#include "tests/support/MemoryStream.h"
#include "tests/support/TestSupport.h"
#include "tests/webdav/QuickSender.h"
#include "tests/webdav/RecordingNativeAPI.h"
#include "webdav/Client.h"
#include "webdav/Connection.h"
#include "webdav/MVWebDavAPI.h"
#include "webdav/Session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using MV::CancellationResult;
using testpeers::PskTunnel;
using testpeers::StandInWatch;
using WebDav::Client;
using WebDav::Error;
using Strings = std::vector<std::string>;

// Given to both the tunnel and the connection config: a PSK handshake succeeds only when the two
// ends hold the same key.
const char* const kKey = "00112233445566778899aabbccddeeff";

enum class Transport { Plain, Tls };

std::vector<char> bytesOf(const std::string& text) {
    return std::vector<char>(text.begin(), text.end());
}

// Every client operation against the stand-in watch, over plain HTTP and
// through a TLS-PSK tunnel.
class ClientTest : public testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        ASSERT_TRUE(watch.start());
        config.url = watch.baseUrl();
        if (GetParam() == Transport::Tls) {
            // Skipping in SetUp also keeps the test body from running, so no test meets the
            // connection and session that are still null here.
            if (testsupport::findProgram("stunnel4").empty())
                GTEST_SKIP() << "stunnel4 is not installed";
            tunnel = std::make_unique<PskTunnel>(watch.port(), kKey);
            ASSERT_TRUE(tunnel->start()) << tunnel->logText();
            // The client now talks to the tunnel, while the requests are still recorded by the
            // watch behind it.
            config = WebDav::ConnectionConfig{tunnel->baseUrl(), kKey, true};
        }
        connection = WebDav::Connection::create(config, api);
        session = connection->openSession();
    }

    // Each call makes a new Client over the same session's sender, so successive calls in a test
    // share the connection but no client state. By default nothing can cancel the operation.
    Client client(WebDav::CancellationFunction cancellation = nullptr) {
        return Client(session->sender(), cancellation);
    }

    // What the watch received from the request with that index on, as
    // "METHOD target", of the methods given (all when none).
    Strings received(size_t from, const Strings& methods = {}) const {
        Strings lines;
        // A copy of the list, so requests that arrive during the loop do not disturb it.
        const auto requests = watch.requests();
        for (size_t i = from; i < requests.size(); ++i) {
            if (methods.empty() || std::find(methods.begin(), methods.end(), requests[i].method) != methods.end())
                lines.push_back(requests[i].method + " " + requests[i].target);
        }
        return lines;
    }

    // The index the next recorded request will get, for use as the start in received().
    size_t mark() const { return watch.requests().size(); }

    // Members are destroyed in reverse order, so session and connection go before the tunnel, and
    // the tunnel before the watch it forwards to.
    StandInWatch watch;
    std::unique_ptr<PskTunnel> tunnel;
    WebDav::ConnectionConfig config;
    // Records the native calls and passes them on to the real implementation. Tests that create
    // another connection hand it this same object, so its counts cover both.
    std::shared_ptr<webdavtest::RecordingNativeAPI> api =
        std::make_shared<webdavtest::RecordingNativeAPI>(std::make_shared<MVWebDavAPI>());
    std::shared_ptr<WebDav::Connection> connection;
    std::shared_ptr<WebDav::Session> session;
};

TEST_P(ClientTest, TestsAndMakesFolders) {
    // The root is taken to exist without asking, which the request count of 0 confirms.
    EXPECT_TRUE(client().exists("/").value());
    EXPECT_EQ(watch.requestCount(), 0);
    EXPECT_TRUE(client().exists("/personal").value());
    EXPECT_FALSE(client().exists("/personal/a").value());
    // An empty path and a client without a sender both end in GeneralFailure instead of a request.
    EXPECT_EQ(client().exists(WebDav::Path()).error(), Error::GeneralFailure);
    EXPECT_EQ(Client(nullptr, nullptr).exists("/personal").error(), Error::GeneralFailure);

    const size_t from = mark();
    // The client asks upwards until it meets a folder that exists, then creates downwards. Here b
    // and a are missing and /personal is found, so a must be made before b, as a MKCOL needs its
    // parent.
    ASSERT_FALSE(client().makeFolders("/personal/a/b").hasError());
    EXPECT_EQ(received(from), (Strings{"PROPFIND /personal/a/b", "PROPFIND /personal/a", "PROPFIND /personal",
                                       "MKCOL /personal/a", "MKCOL /personal/a/b"}));
    EXPECT_TRUE(watch.exists("/personal/a/b"));

    // A busy watch is asked three times.
    watch.failNext(3, 500);
    const size_t busy = mark();
    // The three prepared failures use up all three tries, so none is left over to succeed or to
    // disturb a later request.
    EXPECT_EQ(client().exists("/personal").error(), Error::ServerFailure);
    EXPECT_EQ(received(busy).size(), 3u);
}

TEST_P(ClientTest, ListsFoldersAndMakesMissingOnes) {
    watch.addFolder("/personal/list");
    // The name contains a space, which must come back as a plain space in the listed path; size
    // and time are compared with the entry below.
    watch.addFile("/personal/list/a b.sbc", "abcd", 784111777);
    watch.addFolder("/personal/list/sub");
    const auto listed = client().listFolder("/personal/list", false);
    ASSERT_FALSE(listed.hasError());
    const auto& content = *listed.value();
    // The reply's entry for the requested path becomes folder, and what lies inside it becomes
    // children.
    EXPECT_EQ(content.folder->path.str(), "/personal/list");
    EXPECT_TRUE(content.folder->isCollection);
    ASSERT_EQ(content.children.size(), 2u);
    EXPECT_EQ(content.children[0]->path.str(), "/personal/list/a b.sbc");
    EXPECT_FALSE(content.children[0]->isCollection);
    EXPECT_EQ(content.children[0]->contentLength, 4u);
    EXPECT_EQ(content.children[0]->contentType, "application/octet-stream");
    EXPECT_EQ(content.children[0]->lastModified, 784111777);
    EXPECT_EQ(content.children[1]->path.str(), "/personal/list/sub");
    EXPECT_TRUE(content.children[1]->isCollection);

    // The second argument decides what happens to a missing folder: false reports NotFound, true
    // creates it along with its missing parents.
    EXPECT_EQ(client().listFolder("/personal/new/deeper", false).error(), Error::NotFound);
    const size_t from = mark();
    const auto made = client().listFolder("/personal/new/deeper", true);
    ASSERT_FALSE(made.hasError());
    EXPECT_EQ(made.value()->folder->path.str(), "/personal/new/deeper");
    EXPECT_TRUE(made.value()->children.empty());
    // Three questions upwards, two folders made downwards, and a last PROPFIND that reads the new,
    // empty folder.
    EXPECT_EQ(received(from), (Strings{"PROPFIND /personal/new/deeper", "PROPFIND /personal/new", "PROPFIND /personal",
                                       "MKCOL /personal/new", "MKCOL /personal/new/deeper",
                                       "PROPFIND /personal/new/deeper"}));
}

TEST_P(ClientTest, ListingSkipsDotEntriesAndNeedsTheFolderItself) {
    // The folder's own entry carries a trailing slash, which must be dropped from its path. The
    // "." and ".." entries must become neither the folder nor children, so only x.sbc remains as a
    // child.
    watch.answerNext(207, StandInWatch::listing({"/personal/odd/.", "/personal/odd/", "/personal/odd/.."},
                                                {"/personal/odd/x.sbc"}));
    const auto listed = client().listFolder("/personal/odd", false);
    ASSERT_FALSE(listed.hasError());
    EXPECT_EQ(listed.value()->folder->path.str(), "/personal/odd");
    ASSERT_EQ(listed.value()->children.size(), 1u);
    EXPECT_EQ(listed.value()->children[0]->path.str(), "/personal/odd/x.sbc");

    // The status is a success, but no entry is for /personal/odd itself, so the listing fails
    // instead of returning children without their folder.
    watch.answerNext(207, StandInWatch::listing({"/personal/odd/sub/"}, {"/personal/odd/x.sbc"}));
    EXPECT_EQ(client().listFolder("/personal/odd", false).error(), Error::HttpFailure);
}

TEST_P(ClientTest, GivesTheEntryOfThePathItself) {
    watch.addFile("/personal/one.jspf", "abcdef", 784111777);
    const size_t from = mark();
    const auto asked = client().properties("/personal/one.jspf");
    ASSERT_FALSE(asked.hasError());
    // One question is enough; neither the parent folder nor the file's content is requested.
    EXPECT_EQ(received(from), Strings{"PROPFIND /personal/one.jspf"});
    EXPECT_EQ(asked.value()->path.str(), "/personal/one.jspf");
    EXPECT_FALSE(asked.value()->isCollection);
    EXPECT_EQ(asked.value()->contentLength, 6u);

    // A path the watch does not have gives NotFound, which callers can tell apart from the
    // unusable reply tested next.
    EXPECT_EQ(client().properties("/personal/none.jspf").error(), Error::NotFound);
    // A reply without the path's own entry tells nothing of it.
    watch.answerNext(207, StandInWatch::listing({}, {"/personal/other.jspf"}));
    EXPECT_EQ(client().properties("/personal/one.jspf").error(), Error::HttpFailure);
}

TEST_P(ClientTest, StoresDataMakingMissingParents) {
    // Neither the root nor an empty path names a file to write, so both are refused before a
    // request goes out.
    EXPECT_EQ(client().putData("/", bytesOf("x"), true).error(), Error::GeneralFailure);
    EXPECT_EQ(client().putData(WebDav::Path(), bytesOf("x"), true).error(), Error::GeneralFailure);
    EXPECT_EQ(watch.requestCount(), 0);

    // The last argument allows missing parents to be made. With false the watch's refusal comes
    // back as NotFound and no folder is created.
    EXPECT_EQ(client().putData("/personal/p/q/list.jspf", bytesOf("{}"), false).error(), Error::NotFound);
    const size_t from = mark();
    ASSERT_FALSE(client().putData("/personal/p/q/list.jspf", bytesOf("{\"a\":1}"), true).hasError());
    // The PUT is tried first, and the parents are looked at only after it failed. Then q, p and
    // /personal are asked for, p and q are made, and the same data is sent a second time.
    EXPECT_EQ(received(from), (Strings{"PUT /personal/p/q/list.jspf", "PROPFIND /personal/p/q", "PROPFIND /personal/p",
                                       "PROPFIND /personal", "MKCOL /personal/p", "MKCOL /personal/p/q",
                                       "PUT /personal/p/q/list.jspf"}));
    EXPECT_EQ(watch.fileContent("/personal/p/q/list.jspf"), "{\"a\":1}");
}

TEST_P(ClientTest, AnswersOfTheWatchBecomeErrors) {
    const struct {
        int status;
        int failures;
        // Empty when the data is stored in the end.
        std::optional<Error> expected;
        // Counts all requests since the mark, as received() gets no method filter. For 409 the
        // value 1 therefore also says that no folder was asked for or made, although the call
        // allows it; for 503 the value 2 is the failed PUT and its repetition.
        size_t puts;
    } cases[] = {
        {409, 1, Error::HttpFailure, 1},
        {401, 1, Error::HttpFailure, 1},
        // Out of room: asked once, since asking again makes none.
        {507, 1, Error::InsufficientStorage, 1},
        {503, 1, std::nullopt, 2},
    };
    for (const auto& c : cases) {
        watch.failNext(c.failures, c.status);
        const size_t from = mark();
        const auto stored = client().putData("/personal/s.jspf", bytesOf("{}"), true);
        // error() is read only after hasError(), and a stored file is turned into an empty
        // optional to compare with expected.
        EXPECT_EQ(stored.hasError() ? std::optional<Error>(stored.error()) : std::nullopt, c.expected) << c.status;
        EXPECT_EQ(received(from).size(), c.puts) << c.status;
    }
    EXPECT_EQ(client().get("/personal/missing.sbc").error(), Error::NotFound);
}

TEST_P(ClientTest, UploadsAndReadsStreams) {
    // 1 << 20 is 1,048,576 bytes, and the upload must report exactly that many.
    const std::string bytes(1 << 20, 'u');
    const auto uploaded = client().putStream("/personal/u.sbc", std::make_shared<testsupport::MemoryStream>(bytes),
                                             nullptr);
    ASSERT_FALSE(uploaded.hasError());
    EXPECT_EQ(uploaded.value(), bytes.size());
    EXPECT_EQ(watch.fileContent("/personal/u.sbc"), bytes);

    const auto read = client().get("/personal/u.sbc");
    ASSERT_FALSE(read.hasError());
    EXPECT_EQ(read.value().status, 200);
    EXPECT_EQ(std::string(read.value().body.begin(), read.value().body.end()), bytes);

    const size_t from = mark();
    // A missing stream is noticed before anything is sent, so the watch sees no request at all.
    EXPECT_EQ(client().putStream("/personal/none.sbc", nullptr, nullptr).error(), Error::TransferFailed);
    EXPECT_TRUE(received(from).empty());
}

TEST_P(ClientTest, CancelledUploadEndsAndTheConnectionGoesOn) {
    // The stream never ends by itself, so only the callback can finish this upload: it lets counts
    // up to 1,048,576 pass and cancels at the first one above.
    const auto cancelled = client().putStream("/personal/c.sbc", std::make_shared<testsupport::EndlessStream>(),
                                              [](uint32_t count) {
                                                  return count > (1u << 20) ? CancellationResult::Cancel
                                                                            : CancellationResult::Continue;
                                              });
    EXPECT_EQ(cancelled.error(), Error::Cancelled);
    // Sent once, and the watch keeps no part of it.
    ASSERT_TRUE(testsupport::waitFor([&] { return !received(0, {"PUT"}).empty(); }));
    EXPECT_EQ(received(0, {"PUT"}).size(), 1u);
    EXPECT_FALSE(watch.exists("/personal/c.sbc"));
    // Cancelling in the middle of a body must not spoil the connection for the next request.
    EXPECT_TRUE(client().exists("/personal").value());
}

TEST_P(ClientTest, ConnectionDroppedMidUploadFailsOrIsSentAgain) {
    // 4 << 20 is 4,194,304 bytes, a body large enough for the drop to fall within it.
    const std::string bytes(4 << 20, 'd');
    watch.dropNextMidBody();
    const auto uploaded = client().putStream("/personal/d.sbc", std::make_shared<testsupport::MemoryStream>(bytes),
                                             nullptr);
    // Both outcomes are allowed, since it depends on how the lost connection shows itself to the
    // sender. In either case the watch must not be left with part of the file.
    if (uploaded.hasError()) {
        EXPECT_EQ(uploaded.error(), Error::UploadFailed);
        EXPECT_FALSE(watch.exists("/personal/d.sbc"));
    } else {
        // Seen as a lost connection, which the sender tries again from the start.
        EXPECT_EQ(uploaded.value(), bytes.size());
        // The retry must read the stream from its beginning again: the file holds the bytes once,
        // and the reported size counts one pass although two PUTs were received.
        EXPECT_EQ(watch.fileContent("/personal/d.sbc"), bytes);
        EXPECT_EQ(received(0, {"PUT"}).size(), 2u);
    }
}

TEST_P(ClientTest, ADeleteAnswersAsTheWatchDid) {
    watch.addFile("/personal/a.sbc", "a");
    const size_t from = mark();
    EXPECT_FALSE(client().deleteAsAnswered("/personal/a.sbc").hasError());
    // Deleting what is already gone is not treated as success: the second DELETE is sent too, and
    // the watch's answer is handed on.
    EXPECT_EQ(client().deleteAsAnswered("/personal/a.sbc").error(), Error::NotFound);
    EXPECT_EQ(received(from), (Strings{"DELETE /personal/a.sbc", "DELETE /personal/a.sbc"}));
    EXPECT_FALSE(watch.exists("/personal/a.sbc"));
}

TEST_P(ClientTest, WithoutCancellationARequestStillGoesOut) {
    watch.addFile("/personal/part.sbc", "partial");
    // This callback cancels whenever it is asked, so the first delete must leave the file in
    // place.
    Client cancelled = client([] { return CancellationResult::Cancel; });
    EXPECT_EQ(cancelled.deleteAsAnswered("/personal/part.sbc").error(), Error::Cancelled);
    EXPECT_TRUE(watch.exists("/personal/part.sbc"));
    // The derived client ignores that callback, so the same delete now reaches the watch.
    EXPECT_FALSE(cancelled.withoutCancellation().deleteAsAnswered("/personal/part.sbc").hasError());
    EXPECT_FALSE(watch.exists("/personal/part.sbc"));
}

TEST_P(ClientTest, AnOldConnectionClosedLateLeavesTheNewOnesSessionOpen) {
    // Both connections share one transport, as a device's connections do.
    EXPECT_TRUE(client().exists("/personal").value());
    const auto newer = WebDav::Connection::create(config, api);
    // The session pointer is dropped at the end of this statement; the client keeps working
    // through the sender alone.
    Client newerClient(newer->openSession()->sender(), nullptr);
    EXPECT_TRUE(newerClient.exists("/personal").value());

    EXPECT_TRUE(connection->close());
    EXPECT_EQ(client().exists("/personal").error(), Error::ConnectionFailure);
    // Had closing the older connection also ended the newer session, the next request would need
    // another open. An unchanged count shows that the session was reused and not quietly opened
    // again.
    const size_t opens = api->count("open");
    EXPECT_TRUE(newerClient.exists("/personal").value());
    EXPECT_EQ(api->count("open"), opens);

    // Its own close still ends the session it opened.
    EXPECT_TRUE(newer->close());
    EXPECT_EQ(newerClient.exists("/personal").error(), Error::ConnectionFailure);
}

TEST_P(ClientTest, HeartbeatNoticesAWatchThatWentAway) {
    // Filled by hand from the fixture's config, so that a QuickSender can take the place of the
    // sender a Connection would supply.
    auto shared = std::make_shared<WebDav::Connection::SharedData>();
    shared->url = config.url;
    shared->psk = config.psk;
    shared->useTls = config.useTls;
    shared->nativeApi = api;
    const auto sender = std::make_shared<webdavtest::QuickSender>(shared);
    EXPECT_TRUE(Client(sender, nullptr).exists("/personal").value());
    // The ping arrives as a HEAD with a keep-alive header. The exists() call has already been
    // recorded, so back() has an element to look at.
    ASSERT_TRUE(testsupport::waitFor([&] {
        const auto requests = watch.requests();
        return requests.back().method == "HEAD" && requests.back().headers.count("connection") &&
               requests.back().headers.at("connection") == "keep-alive";
    }));

    // With the watch gone, the next ping must fail in the native API; waiting for that recorded
    // failure ensures the sender has met it before the checks below.
    watch.stop();
    ASSERT_TRUE(testsupport::waitFor([&] {
        const auto calls = api->calls();
        return calls.back().operation == "head" && calls.back().error == static_cast<int>(Error::ConnectionFailure);
    }));
    // The session is no longer alive: no further ping goes out.
    const size_t calls = api->calls().size();
    // Cancelled together with an unchanged call count means that the ping was refused before it
    // reached the native API.
    EXPECT_EQ(sender->ping().error(), Error::Cancelled);
    EXPECT_EQ(api->calls().size(), calls);
}

// Runs each test of the fixture once per transport. The function gives the readable suffix, such
// as TestsAndMakesFolders/TlsPsk; gtest wants such names unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Transports, ClientTest, testing::Values(Transport::Plain, Transport::Tls),
                         [](const testing::TestParamInfo<Transport>& info) {
                             return info.param == Transport::Plain ? "Plain" : "TlsPsk";
                         });

}  // namespace
