#include "app/ServerStatusChecker.h"
#include "settings/Settings.h"
#include "settings/TavrinoConfig.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/peers/StandInStatusServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace {

// What the checker's callbacks reported, on the connection's worker.
struct Outcome {
    // These defaults are also what check() returns when nothing was ever reported. A supported
    // answer leaves both optionals empty, so a type is present exactly when unreachableCallback
    // ran.
    bool supported = false;
    std::optional<std::string> message;
    std::optional<ServerStatusChecker::UnreachableType> type;
};

class ServerStatusCheckerTest : public testing::Test {
protected:
    // The level goes in through the config file and is read back through Settings, so the wait
    // makes sure it is in force before the first check logs anything. A failed ASSERT here ends
    // SetUp, and the test body is then skipped.
    void SetUp() override {
        TavrinoConfig config(Settings::instance().getConfigFilePath());
        ASSERT_TRUE(config.setString(Settings::LogLevelKey, "5"));
        ASSERT_TRUE(testsupport::waitFor([] { return Settings::instance().getLogLevel() == 5; }));
        ASSERT_TRUE(service_.start());
        ASSERT_TRUE(server_.start(testsupport::rootPath("status")));
        trustServer(true);
        checker_.supportedCallback = [this] { report(true, std::nullopt, std::nullopt); };
        checker_.unreachableCallback = [this](const std::optional<std::string>& message,
                                              ServerStatusChecker::UnreachableType type) {
            report(false, message, type);
        };
    }

    // ASSERT_TRUE returns from this helper only. After a failure here the calling function goes
    // on, with the test already marked as failed.
    void trustServer(bool trusted) {
        if (trusted)
            ASSERT_TRUE(Settings::instance().writeRegistryString("CACertificatesFile", server_.caFile()));
        else
            ASSERT_TRUE(Settings::instance().deleteRegistryValue("CACertificatesFile"));
    }

    // Runs on the connection's worker while the test thread waits in check(). It changes outcomes_
    // and notifies under lock_, so the waiter sees a complete entry when it tests the size again.
    void report(bool supported, const std::optional<std::string>& message,
                const std::optional<ServerStatusChecker::UnreachableType>& type) {
        std::lock_guard<std::mutex> guard(lock_);
        // Filled in place: GCC 12 at -O2 takes the moved-from temporary's
        // empty message for an uninitialised string (a false positive).
        Outcome& outcome = outcomes_.emplace_back();
        outcome.supported = supported;
        outcome.message = message;
        outcome.type = type;
        changed_.notify_all();
    }

    // Runs one check and waits for its callback.
    Outcome check() {
        std::unique_lock<std::mutex> guard(lock_);
        // The count is taken before the request goes out, so an answer that arrives before the
        // wait begins is not lost: with 3 outcomes before, the wait ends as soon as there are 4,
        // even if that is already so. The lock is dropped for the call, as report() needs it.
        std::size_t before = outcomes_.size();
        guard.unlock();
        checker_.checkServerReachability(server_.url("/v1/client/blocklist.json?clientVersion=1.0.0.0&p_lcl=en_US"));
        guard.lock();
        EXPECT_TRUE(changed_.wait_for(guard, std::chrono::seconds(30), [&] { return outcomes_.size() > before; }));
        // After a timeout the expectation above has failed already. The caller then gets the
        // latest earlier outcome, or a default one, and never reads from an empty vector.
        return outcomes_.empty() ? Outcome() : outcomes_.back();
    }

    // Log lines reach the service over its own channel, so the search is repeated until the line
    // turns up or the wait gives up. The whole text has to be equal; a part of a line is no match.
    bool logged(const std::string& text) {
        return testsupport::waitFor([&] {
            for (const testpeers::FakeSyncService::LogLine& line : service_.logLines()) {
                if (line.text == text)
                    return true;
            }
            return false;
        });
    }

    testpeers::FakeSyncService service_;
    testpeers::StandInStatusServer server_;
    ServerStatusChecker checker_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Outcome> outcomes_;
};

TEST_F(ServerStatusCheckerTest, EachAnswerLeadsToItsCallback) {
    using Type = ServerStatusChecker::UnreachableType;
    // The status and body make up the reply; supported, message and type are what the callback
    // gets; storedMessage and updateText are what the getters return afterwards. They are kept
    // apart because a message can be stored without being reported: the first row stores "m", yet
    // the supported callback carries no message.
    struct Case {
        int status;
        const char* body;
        bool supported;
        std::optional<std::string> message;
        std::optional<Type> type;
        std::optional<std::string> storedMessage;
        std::optional<std::string> updateText;
    };
    const std::optional<std::string> none;
    // A number such as 1 counts as true, while a missing or null "supported" counts as not
    // supported. The body matters only with a good status: the 404 and 503 rows say supported and
    // are still refused. Statuses 407, 500 and 503 give ServerError, the other refusals General.
    // One checker serves all rows, so the second row, which expects no message after the first one
    // stored "m", also shows that old texts are cleared.
    const Case cases[] = {
        {200, R"({"supported":true,"message":"m"})", true, none, std::nullopt, "m", none},
        {201, R"({"supported":true})", true, none, std::nullopt, none, none},
        {200, R"({"supported":1})", true, none, std::nullopt, none, none},
        {200, R"({"supported":false,"message":"m","updateText":"u"})", false, "m", Type::General, "m", "u"},
        {200, R"({"message":"gone"})", false, "gone", Type::General, "gone", none},
        {200, R"({"supported":null,"message":null})", false, none, Type::General, none, none},
        {200, "", false, none, Type::General, none, none},
        {200, "not json", false, none, Type::General, none, none},
        // JSON that is no object, or members the reader cannot convert, are
        // no usable answer either.
        {200, "[]", false, none, Type::General, none, none},
        {200, "5", false, none, Type::General, none, none},
        {200, R"({"supported":"yes"})", false, none, Type::General, none, none},
        {200, R"({"supported":true,"message":{"a":1}})", false, none, Type::General, none, none},
        {204, "", false, none, Type::General, none, none},
        {404, R"({"supported":true})", false, none, Type::General, none, none},
        {407, "", false, none, Type::ServerError, none, none},
        {500, "", false, none, Type::ServerError, none, none},
        {503, R"({"supported":true,"message":"m"})", false, none, Type::ServerError, none, none},
    };
    for (const Case& item : cases) {
        server_.setReply(item.status, item.body);
        Outcome outcome = check();
        const std::string label = std::to_string(item.status) + " " + item.body;
        EXPECT_EQ(item.supported, outcome.supported) << label;
        EXPECT_EQ(item.message, outcome.message) << label;
        EXPECT_EQ(item.type, outcome.type) << label;
        // The status is kept for unusable answers too, such as 204 with an empty body.
        EXPECT_EQ(std::optional<unsigned>(item.status), checker_.getLastStatusCode()) << label;
        EXPECT_EQ(item.storedMessage, checker_.getMessage()) << label;
        EXPECT_EQ(item.updateText, checker_.getUpdateText()) << label;
    }

    const std::string url = server_.url("/v1/client/blocklist.json?clientVersion=1.0.0.0&p_lcl=en_US");
    // Each line comes from a different row of the table, the 201 from the second and the 407 from
    // the proxy row, so they are looked up after the whole loop has run.
    EXPECT_TRUE(logged("ServerStatusChecker::checkServerReachability: Sending status request to " + url));
    EXPECT_TRUE(logged("ServerStatusChecker::handleServerResponse: Received status code for request: 201"));
    EXPECT_TRUE(logged("Received response from server: {\"supported\":1}"));
    EXPECT_TRUE(logged("ServerStatusChecker::handleHttpConnectionError: Error while sending status request to server."));
    EXPECT_TRUE(logged("ServerStatusChecker::handleHttpConnectionError: Received status code for request: 407"));

    std::vector<testpeers::StandInStatusServer::Received> requests = server_.received();
    // One request for each row means that no error, not even a 500, makes the checker try again.
    // The ASSERT also guards front() below against an empty list.
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), requests.size());
    EXPECT_EQ("/v1/client/blocklist.json?clientVersion=1.0.0.0&p_lcl=en_US", requests.front().target);
    EXPECT_EQ("text/xml", requests.front().headers["content-type"]);
    EXPECT_EQ("Movaro Agent 1.0 Windows", requests.front().headers["user-agent"]);
}

TEST_F(ServerStatusCheckerTest, AServerThatCannotBeVerifiedGivesNoAnswer) {
    // A certificate of an authority nobody trusts: an attacker's answer must
    // not count.
    trustServer(false);
    // With a trusted certificate this reply would be reported with its message, like the fourth
    // row of the table above. The empty message below therefore shows that the body was not used.
    server_.setReply(200, R"({"supported":false,"message":"uninstall now"})");
    Outcome outcome = check();
    EXPECT_FALSE(outcome.supported);
    EXPECT_EQ(std::nullopt, outcome.message);
    EXPECT_EQ(std::optional<ServerStatusChecker::UnreachableType>(ServerStatusChecker::General), outcome.type);
    // No request arrived at all: the connection ended in the handshake, before any HTTP was sent.
    EXPECT_TRUE(server_.received().empty());
    EXPECT_EQ(std::nullopt, checker_.getMessage());
}

TEST_F(ServerStatusCheckerTest, ASecondCheckWhileOneRunsSendsNothing) {
    server_.setReply(200, R"({"supported":true})");
    // Holding lock_ across both calls keeps report() waiting on the worker, so the first check
    // cannot finish its callback before the second one is asked for. Without it a quick answer to
    // /a could let /b go out as a check of its own. The wait below releases the lock and lets the
    // callback in.
    std::unique_lock<std::mutex> guard(lock_);
    checker_.checkServerReachability(server_.url("/a"));
    checker_.checkServerReachability(server_.url("/b"));
    EXPECT_TRUE(changed_.wait_for(guard, std::chrono::seconds(30), [&] { return outcomes_.size() == 1; }));
    guard.unlock();
    std::vector<testpeers::StandInStatusServer::Received> requests = server_.received();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("/a", requests.front().target);
}

TEST(ServerStatusCheckerLifeTest, ACheckCancelledByTheDestructorCallsNothing) {
    int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    // The port stays 0, so the kernel picks a free one at bind; getsockname then writes it back
    // into the same struct.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    // The kernel completes TCP connections for a listening socket by itself, so the client gets
    // connected although accept is never called.
    ASSERT_EQ(0, ::listen(silent, 4));
    ASSERT_EQ(0, ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length));
    const unsigned port = ntohs(address.sin_port);
    // Declared outside the inner scope, because the callbacks hold a reference to it and it is
    // read after the checker is gone.
    bool called = false;
    {
        ServerStatusChecker checker;
        checker.supportedCallback = [&] { called = true; };
        checker.unreachableCallback = [&](const std::optional<std::string>&, ServerStatusChecker::UnreachableType) {
            called = true;
        };
        // A listener that never accepts keeps the request waiting for its
        // handshake until the destructor cancels it.
        checker.checkServerReachability("https://127.0.0.1:" + std::to_string(port) + "/v1/client/blocklist.json");
    }
    ::close(silent);
    EXPECT_FALSE(called);
}

}  // namespace
