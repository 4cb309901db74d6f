#include "platform/ui/DisplayConnection.h"
#include "tests/peers/XServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

using platform::ui::DisplayConnection;

constexpr const char* Mark = "MOVARO_DISPLAY_CONNECTION_MARK";

// A client of the test's own, in xcb, which reports a connection that the
// server closed instead of ending the process as Xlib does.
class Client {
public:
    explicit Client(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}
    ~Client() { xcb_disconnect(connection_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The atom's number, 0 when the server does not know the name; nothing
    // when the connection is broken.
    std::optional<xcb_atom_t> atom(const char* name, bool create) {
        if (xcb_connection_has_error(connection_))
            return std::nullopt;
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_,
                                  xcb_intern_atom(connection_, create ? 0 : 1, std::strlen(name), name), nullptr),
            &std::free);
        if (!reply)
            return std::nullopt;
        return reply->atom;
    }

private:
    xcb_connection_t* connection_;
};

class DisplayConnectionTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server_.display().empty());
        environment_.set("DISPLAY", server_.display());
        environment_.set("QT_QPA_PLATFORM", "xcb");
    }

    // The start test takes its display away while the probe means to reach
    // it: on a number far from those of the other tests' servers, none of
    // which may take it and answer in its place.
    testpeers::XServer server_{3000 + static_cast<int>(::getpid() % 1000)};
    testsupport::ScopedEnvironment environment_;
};

// A server with no other client resets when its last client leaves, and a
// reset forgets every atom that clients made: a client that comes and goes
// while the check's connection is held (as Qt's does) finds the server as it
// left it.
TEST_F(DisplayConnectionTest, AServerWithNoOtherClientKeepsWhatItHadUntilTheConnectionCloses) {
    DisplayConnection connection(nullptr, std::chrono::seconds(1));
    ASSERT_TRUE(connection.reachable());
    EXPECT_EQ(server_.display(), connection.name());
    {
        Client first(server_.display());
        ASSERT_NE(std::optional<xcb_atom_t>(0), first.atom(Mark, true));
    }
    {
        Client second(server_.display());
        const std::optional<xcb_atom_t> atom = second.atom(Mark, false);
        ASSERT_TRUE(atom) << "the server closed the connection";
        EXPECT_NE(0u, *atom) << "the server reset";
    }
    // Once the last client is gone, the server resets after all: the check's
    // connection was its only other client.
    connection.close();
    EXPECT_TRUE(testsupport::waitFor([&] { return Client(server_.display()).atom(Mark, false) == 0u; }));
}

// The program's start with the check: a display that goes between the check
// and Qt's own connection ends it with the message and status 1, where Qt
// would abort.
TEST_F(DisplayConnectionTest, AStartEndsWithTheMessageWhenItsDisplayGoesBeforeQtConnects) {
    struct Case {
        const char* name;
        bool displayGoes;
        int status;
        std::string said;
    } cases[] = {
        {"the display stays", false, 0, "checked\nconnected\n"},
        {"the display goes", true, 1, "checked\ncannot open the display \"" + server_.display() + "\"\n"},
    };
    for (const Case& c : cases) {
        const std::string go = testsupport::rootPath(std::string("go ") + c.name);
        const std::string output = testsupport::rootPath(std::string(c.name) + ".log");
        testpeers::ChildProcess probe;
        ASSERT_TRUE(probe.start({MOVARO_DISPLAY_START_PROBE, go}, output)) << c.name;
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return testsupport::readFile(output).find("checked\n") != std::string::npos; },
            std::chrono::minutes(2)))
            << c.name << ": " << testsupport::readFile(output);
        if (c.displayGoes)
            server_.stop();
        testsupport::writeFile(go, "");
        EXPECT_EQ(c.status, probe.wait()) << c.name << ": " << testsupport::readFile(output);
        // Qt's own lines go to the same file, before the program's last.
        std::string said;
        std::istringstream lines(testsupport::readFile(output));
        for (std::string line; std::getline(lines, line);) {
            if (line == "checked" || line == "connected" || line.rfind("cannot open", 0) == 0)
                said += line + "\n";
        }
        EXPECT_EQ(c.said, said) << c.name;
        if (c.displayGoes) {
            EXPECT_FALSE(Client(server_.display()).atom(Mark, false))
                << "another X server answered on " << server_.display();
        }
    }
}

}  // namespace
