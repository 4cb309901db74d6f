/*
 * Runs connections, sessions and senders against a recording transport and checks which operations
 * reach it, in what order and with which headers. A test scripts the answers, sends through a
 * session's sender, then compares the recorded list with the expected one. The heartbeat tests
 * make a sender directly from shared data, with a shorter keep-alive timeout, so that pings come
 * soon enough to wait for. Uploads and pings run on other threads, so gates and waitFor replace
 * fixed sleeps. The last test drives the heartbeat loop alone, without a sender.
 */
#include "tests/support/Gate.h"
#include "tests/support/MemoryStream.h"
#include "tests/support/TestSupport.h"
#include "tests/webdav/QuickSender.h"
#include "tests/webdav/RecordingNativeAPI.h"
#include "webdav/Connection.h"
#include "webdav/HeartbeatLoop.h"
#include "webdav/InputStreamProxy.h"
#include "webdav/InternalSession.h"
#include "webdav/Session.h"
#include "webdav/SessionSender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using MV::CancellationResult;
using WebDav::Connection;
using WebDav::Error;
using testsupport::Gate;
using webdavtest::errorAnswer;
using webdavtest::QuickSender;
using webdavtest::RecordingNativeAPI;
using webdavtest::statusAnswer;
using Strings = std::vector<std::string>;

const char* const kUrl = "https://127.0.0.1:443";
const char* const kSenderKey = "00112233445566778899aabbccddeeff";

// Builds by hand the state that senders of one connection share, so that a QuickSender can be
// tested without a Connection. TLS follows the key: an empty key turns it off.
std::shared_ptr<Connection::SharedData> sharedData(const std::shared_ptr<WebDav::NativeAPI>& api,
                                                   const std::string& psk = kSenderKey) {
    auto shared = std::make_shared<Connection::SharedData>();
    shared->url = kUrl;
    shared->psk = psk;
    shared->useTls = !psk.empty();
    shared->nativeApi = api;
    return shared;
}

class SenderTest : public testing::Test {
protected:
    // Uses the api member as it is at the time of the call, so a test that replaces it must do so
    // before connecting.
    std::shared_ptr<Connection> connect(const std::string& psk = kSenderKey) {
        return Connection::create(WebDav::ConnectionConfig{kUrl, psk, !psk.empty()}, api);
    }

    std::shared_ptr<RecordingNativeAPI> api = std::make_shared<RecordingNativeAPI>();
};

TEST_F(SenderTest, ConnectionNeedsANativeApi) {
    EXPECT_EQ(Connection::create(WebDav::ConnectionConfig{kUrl, kSenderKey, true}, nullptr), nullptr);
}

TEST_F(SenderTest, ClosedConnectionFailsWithoutSending) {
    const auto connection = connect();
    const auto sender = connection->openSession()->sender();
    EXPECT_TRUE(connection->close());
    EXPECT_FALSE(connection->close());

    const auto listed = sender->propFind("/personal", 1, 1, nullptr);
    ASSERT_TRUE(listed.hasError());
    EXPECT_EQ(listed.error(), Error::ConnectionFailure);
    EXPECT_EQ(sender->deleteResource("/personal/a.sbc", nullptr).error(), Error::ConnectionFailure);
    // There is no open in the list: the transport is opened by the first request, and both
    // requests here were refused before reaching it.
    EXPECT_EQ(api->operations(), (Strings{"close", "close"}));
}

TEST_F(SenderTest, RetriesConnectionFailuresAndServerErrorsOnly) {
    const struct {
        // A failed connection and the statuses 500 and 503 are tried up to three times in all.
        // Everything else ends at the first answer, including 507, whose second scripted answer of
        // 201 must never be fetched.
        const char* name;
        std::vector<MVHTTPResult> answers;  // the last one repeats
        int expectedCalls;
        std::optional<Error> expected;
    } cases[] = {
        {"transport failure", {errorAnswer(Error::ConnectionFailure)}, 3, Error::ConnectionFailure},
        // The watch answered: tried as often, but told apart from no answer.
        {"503", {statusAnswer(503)}, 3, Error::ServerFailure},
        {"500 then 201", {statusAnswer(500), statusAnswer(201)}, 2, std::nullopt},
        // A full watch stays full.
        {"507", {statusAnswer(507), statusAnswer(201)}, 1, Error::InsufficientStorage},
        {"404", {statusAnswer(404)}, 1, Error::NotFound},
        {"401", {statusAnswer(401)}, 1, Error::HttpFailure},
        {"302", {statusAnswer(302)}, 1, Error::HttpFailure},
        {"send failure", {errorAnswer(Error::UploadFailed)}, 1, Error::UploadFailed},
        {"204", {statusAnswer(204)}, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        api = std::make_shared<RecordingNativeAPI>();
        // Atomic because the answer function may also be called for a ping on the heartbeat
        // thread.
        std::atomic<size_t> next{0};
        api->setAnswer([&](const std::string&, const WebDav::Request&) {
            const size_t at = next++;
            // Clamps to the last answer. With {500, 201} the attempts get index 0 and then 1; with
            // a single 503 all three attempts get index 0.
            return c.answers[std::min(at, c.answers.size() - 1)];
        });
        const auto connection = connect();
        const auto result = connection->openSession()->sender()->putSimple("/personal/a.jspf", {'x'}, nullptr);
        EXPECT_EQ(result.hasError() ? std::optional<Error>(result.error()) : std::nullopt, c.expected) << c.name;
        const auto calls = api->calls();
        ASSERT_EQ(api->count("putSimple"), c.expectedCalls) << c.name;
        // Every attempt carries the key and the session's header lines.
        for (const auto& call : calls) {
            if (call.operation != "putSimple")
                continue;
            EXPECT_EQ(call.psk, kSenderKey) << c.name;
            EXPECT_EQ(call.headers, (std::map<std::string, std::string>{{"Connection", "keep-alive"},
                                                                        {"Keep-Alive", "timeout=20"}}))
                << c.name;
        }
        // The transport has to be opened before the first attempt.
        EXPECT_EQ(calls.front().operation, "open") << c.name;
    }
}

// An upload's body that hears of the answers: each attempt the watch
// answered, whatever its status, and none it did not.
TEST_F(SenderTest, AStreamedUploadHearsOfEveryAnsweredAttempt) {
    // Overrides the hook that the sender calls on the body, and counts how often it is called.
    struct Listening : WebDav::InputStreamProxy {
        using InputStreamProxy::InputStreamProxy;
        void answered() override { ++answers; }
        int answers = 0;
    };
    // Traced: the 500 is an answer and raises the count to 1, the connection failure leaves it at
    // 1, and the 201 makes it 2, over three attempts.
    const std::vector<MVHTTPResult> answers = {statusAnswer(500), errorAnswer(Error::ConnectionFailure),
                                               statusAnswer(201)};
    std::atomic<size_t> next{0};
    // There is no clamp here, so the sender has to stop at the third answer.
    api->setAnswer([&](const std::string&, const WebDav::Request&) { return answers[next++]; });
    const auto body = std::make_shared<Listening>(std::make_shared<testsupport::MemoryStream>("body"));
    const auto sent = connect()->openSession()->sender()->putStreamed("/personal/a.sbc", body, nullptr);
    EXPECT_FALSE(sent.hasError());
    EXPECT_EQ(api->count("putStreamed"), 3);
    EXPECT_EQ(body->answers, 2);
}

TEST_F(SenderTest, OpensOnceAndAClosedTransportStaysClosed) {
    const auto connection = connect();
    const auto sender = connection->openSession()->sender();
    EXPECT_FALSE(sender->head("/personal", nullptr).hasError());
    EXPECT_FALSE(sender->head("/personal", nullptr).hasError());
    // Two requests share one open; the second finds the transport ready.
    EXPECT_EQ(api->count("open"), 1);

    // A transport that cannot be opened, or throws while opening, closes the
    // connection for good.
    for (const bool throws : {false, true}) {
        api = std::make_shared<RecordingNativeAPI>();
        // The error is set in both rounds, but the recorder checks for the throw first, so the
        // second round tests the exception alone.
        api->setOpenError(Error::GeneralFailure);
        api->setOpenThrows(throws);
        const auto failing = connect();
        const auto failingSender = failing->openSession()->sender();
        EXPECT_EQ(failingSender->head("/personal", nullptr).error(), Error::ConnectionFailure) << throws;
        EXPECT_EQ(failingSender->head("/personal", nullptr).error(), Error::ConnectionFailure) << throws;
        // The second head fails without another attempt to open.
        EXPECT_EQ(api->operations(), (Strings{"open"})) << throws;
        // The failed open already closed the connection, so close() has nothing left to do and
        // says so.
        EXPECT_FALSE(failing->close()) << throws;
    }
}

TEST_F(SenderTest, EmptyPathAndCancellationStopBeforeSending) {
    const auto connection = connect();
    const auto sender = connection->openSession()->sender();
    EXPECT_EQ(sender->get(WebDav::Path(), nullptr).error(), Error::NotFound);
    EXPECT_EQ(sender->get("/personal/a.sbc", [] { return CancellationResult::Cancel; }).error(), Error::Cancelled);
    // The open is recorded although neither get was sent: the path and the callback stop the
    // request itself, not the opening of the transport.
    EXPECT_EQ(api->operations(), (Strings{"open"}));
}

TEST_F(SenderTest, CancelledTlsTransferResetsTheTransportAndIsNotRetried) {
    for (const std::string& psk : {std::string(kSenderKey), std::string()}) {
        api = std::make_shared<RecordingNativeAPI>();
        api->setAnswer([](const std::string&, const WebDav::Request&) { return errorAnswer(Error::Cancelled); });
        const auto connection = connect(psk);
        const auto result = connection->openSession()->sender()->get("/personal/a.sbc", nullptr);
        EXPECT_EQ(result.error(), Error::Cancelled);
        // Only the connection with a key resets the transport after the cancelled transfer. The
        // single get in both lists shows that a cancellation is not tried again.
        const Strings expected = psk.empty() ? Strings{"open", "get"} : Strings{"open", "get", "reset"};
        EXPECT_EQ(api->operations(), expected) << psk;
    }
}

TEST_F(SenderTest, SessionsEndAsTheirKindSays) {
    const auto connection = connect();
    auto transfer = connection->openTransferSession();
    // A transfer session belongs to its caller and never becomes the connection's current session.
    EXPECT_EQ(connection->currentSession(), nullptr);
    EXPECT_FALSE(transfer->sender()->head("/personal", nullptr).hasError());
    transfer.reset();
    auto calls = api->calls();
    // The open and the head asked for above come first. Ending the session then adds two more
    // calls: a head on /personal that carries "Connection: close", and a reset.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].operation, "head");
    EXPECT_EQ(calls[2].path, "/personal");
    EXPECT_EQ(calls[2].headers, (std::map<std::string, std::string>{{"Connection", "close"}}));
    EXPECT_EQ(calls[3].operation, "reset");

    // A default session ends quietly; a new one replaces it as the current one.
    const auto first = connection->openSession();
    EXPECT_FALSE(first->sender()->head("/personal", nullptr).hasError());
    EXPECT_EQ(connection->currentSession(), first);
    const auto second = connection->openSession();
    EXPECT_EQ(connection->currentSession(), second);
    connection->clearSession();
    EXPECT_EQ(connection->currentSession(), nullptr);
    // There is one open for all three sessions, and neither replacing nor clearing the current
    // session added a call; the last head is the one sent through the first session.
    EXPECT_EQ(api->operations(), (Strings{"open", "head", "head", "reset", "head"}));
}

TEST_F(SenderTest, ClosingDuringAnUploadCancelsItBeforeTheTransportCloses) {
    Gate started;
    api->setAnswer([&](const std::string& operation, const WebDav::Request& request) {
        // Casting to a reference throws if another kind of request arrives, so the callback below
        // is known to exist on the type.
        const auto& upload = dynamic_cast<const WebDav::StreamedPutRequest&>(request);
        EXPECT_EQ(operation, "putStreamed");
        // Lets the test thread go on only once the upload is inside the transport; closing earlier
        // would merely refuse the request.
        started.open();
        // The transfer asks for progress until it is told to stop.
        while (upload.callback(1000) == CancellationResult::Continue)
            std::this_thread::yield();
        return errorAnswer(Error::Cancelled);
    });
    const auto connection = connect();
    const auto session = connection->openTransferSession();
    // The upload needs its own thread, since it blocks until the connection is closed from this
    // one.
    auto upload = std::async(std::launch::async, [&] {
        return session->sender()->putStreamed("/personal/a.sbc", std::make_shared<testsupport::EndlessStream>(),
                                              nullptr);
    });
    ASSERT_TRUE(started.wait());
    // The caller passed no progress callback, so closing is the only thing that can turn the
    // answer to Cancel and end the loop. If it did not, upload.get() would never return.
    EXPECT_TRUE(connection->close());
    const auto result = upload.get();
    EXPECT_EQ(result.error(), Error::Cancelled);
    // The reset that follows the cancelled TLS transfer must come before the close, which shows
    // that close() waited for the upload to finish.
    EXPECT_EQ(api->operations(), (Strings{"open", "putStreamed", "reset", "close"}));
}

TEST_F(SenderTest, HeartbeatPingsAnIdleSessionUntilAPingFails) {
    const auto shared = sharedData(api);
    const auto sender = std::make_shared<QuickSender>(shared);
    EXPECT_FALSE(sender->get("/personal/playlists.jspf", nullptr).hasError());

    // Two pings rather than one show that a successful ping schedules the next.
    ASSERT_TRUE(testsupport::waitFor([&] { return api->count("head") >= 2; }));
    const auto ping = api->calls().back();
    EXPECT_EQ(ping.path, "/personal");
    EXPECT_EQ(ping.headers.at("Connection"), "keep-alive");
    EXPECT_EQ(ping.headers.at("Keep-Alive"), "timeout=2");

    // The watch goes away: one ping fails and the pings stop.
    api->setAnswer([](const std::string& operation, const WebDav::Request&) {
        return operation == "head" ? errorAnswer(Error::ConnectionFailure) : statusAnswer(200);
    });
    // Waits for a head recorded with an error, since a ping answered just before the switch could
    // still be the last entry.
    ASSERT_TRUE(testsupport::waitFor([&] {
        const auto calls = api->calls();
        return calls.back().operation == "head" && calls.back().error;
    }));
    // With the heartbeat stopped, a direct ping() reports a cancellation and never reaches the
    // transport, so the number of calls stays the same.
    const int sent = static_cast<int>(api->calls().size());
    EXPECT_EQ(sender->ping().error(), Error::Cancelled);
    EXPECT_EQ(static_cast<int>(api->calls().size()), sent);

    // The next request that gets through starts them again.
    api->setAnswer(nullptr);
    // Without an answer function or inner API the recorder replies 200 again, and that success
    // restarts the heartbeat.
    EXPECT_FALSE(sender->get("/personal/playlists.jspf", nullptr).hasError());
    EXPECT_TRUE(testsupport::waitFor([&] { return api->calls().back().operation == "head"; }));
    // Outside a session nothing else ends the pings.
    sender->endHeartbeat();
}

TEST_F(SenderTest, EndedDefaultSessionNeitherPingsNorKeepsItsSender) {
    const auto connection = connect();
    auto session = connection->openSession();
    std::shared_ptr<WebDav::RequestsSender> kept = session->sender();
    EXPECT_FALSE(kept->head("/personal", nullptr).hasError());
    // Both references have to go, the test's and the connection's, before the session ends; the
    // sender lives on only through kept.
    session.reset();
    connection->clearSession();

    // A request through a sender kept beyond its session schedules no ping,
    // and a ping that was already on its way sends nothing.
    EXPECT_FALSE(kept->head("/personal", nullptr).hasError());
    EXPECT_EQ(std::static_pointer_cast<Connection::BasicSender>(kept)->ping().error(), Error::Cancelled);
    // Both heads are the test's own requests; a ping would have made it three.
    EXPECT_EQ(api->count("head"), 2);
    // If a scheduled ping still held the sender, it would outlive the last reference dropped here.
    const std::weak_ptr<WebDav::RequestsSender> watched = kept;
    kept.reset();
    EXPECT_TRUE(watched.expired());
}

TEST_F(SenderTest, SenderHeldOnlyByItsRunningPingGoesOnTheHeartbeatThread) {
    Gate gate;
    api->setAnswer([&](const std::string& operation, const WebDav::Request&) {
        if (operation == "head") {
            // Holds the ping inside the transport, so the test can drop its own reference while
            // the ping is running.
            gate.wait();
            return errorAnswer(Error::ConnectionFailure);
        }
        return statusAnswer(200);
    });
    auto sender = std::make_shared<QuickSender>(sharedData(api));
    EXPECT_FALSE(sender->get("/personal/playlists.jspf", nullptr).hasError());
    // An arrival at the gate proves the ping has started; before that, dropping the sender could
    // destroy it at once.
    ASSERT_TRUE(testsupport::waitFor([&] { return gate.arrivals() > 0; }));
    const std::weak_ptr<QuickSender> watched = sender;
    sender.reset();
    // The running ping now holds the only reference.
    EXPECT_FALSE(watched.expired());
    // The ping fails, so no other follows and the sender is destroyed on the heartbeat thread. Its
    // destructor therefore must not wait for that thread to end.
    gate.open();
    EXPECT_TRUE(testsupport::waitFor([&] { return watched.expired(); }));
}

TEST(HeartbeatLoopTest, RunsOnlyTheLatestCallAndNothingOnceStopped) {
    const auto loop = Connection::HeartbeatLoop::create();
    std::atomic<int> replaced{0};
    std::atomic<int> latest{0};
    // Makes a call that raises the given counter, held by reference, and reports success, which is
    // what a default Result stands for.
    const auto count = [](std::atomic<int>& counter) {
        return [&counter] {
            ++counter;
            return WebDav::Result<>();
        };
    };
    // An empty call is refused, even though the loop is running.
    EXPECT_FALSE(loop->schedule(nullptr, 0));
    // Due in an hour, so it could only run during the test if the next schedule failed to replace
    // it.
    EXPECT_TRUE(loop->schedule(count(replaced), 3600 * 1000));
    EXPECT_TRUE(loop->schedule(count(latest), 1));
    ASSERT_TRUE(testsupport::waitFor([&] { return latest == 1; }));

    EXPECT_TRUE(loop->schedule(count(replaced), 3600 * 1000));
    // Drops the waiting call but leaves the loop usable, as the next schedule shows; stop() below
    // is final.
    loop->cancel();
    EXPECT_TRUE(loop->schedule(count(latest), 0));
    ASSERT_TRUE(testsupport::waitFor([&] { return latest == 2; }));
    EXPECT_EQ(replaced, 0);

    loop->stop();
    EXPECT_FALSE(loop->schedule(count(latest), 0));
}

}  // namespace
