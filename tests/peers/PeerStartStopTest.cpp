#include "tests/peers/HttpServerThread.h"
#include "tests/peers/LoopbackServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

// A peer stopped the moment its start returns must stop, however its
// listening thread was scheduled: many rounds give a busy machine's orders a
// chance to show.
constexpr int Rounds = 200;

TEST(PeerStartStopTest, AnHttpServerStoppedAtOnceStops) {
    for (int round = 0; round < Rounds; ++round) {
        httplib::Server server;
        ASSERT_GT(server.bind_to_any_port("127.0.0.1"), 0);
        testpeers::HttpServerThread listening;
        ASSERT_TRUE(listening.start(server)) << "round " << round;
        EXPECT_TRUE(server.is_running());
        listening.stop();
        EXPECT_FALSE(server.is_running()) << "round " << round;
    }
}

TEST(PeerStartStopTest, ALoopbackServerStoppedAtOnceStops) {
    for (int round = 0; round < Rounds; ++round) {
        testpeers::LoopbackServer server;
        ASSERT_TRUE(server.start(4, [](int) {})) << "round " << round;
        server.stop();
    }
}

}  // namespace
