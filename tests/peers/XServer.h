#pragma once

#include "tests/peers/ChildProcess.h"

#include <string>
#include <vector>

namespace testpeers {

// An X server of the test's own (Xvfb) on the first free display number. It
// resets when its last client leaves, as a bare server a user starts does.
// Known by what it wrote itself: its output goes to a file of its own, so
// that a server started after another ended never reads the other's number.
class XServer {
public:
    // Returns once the server accepts connections, or has failed to start.
    XServer();
    // The same on the first free number from the given one up. A test that
    // stops its server while a client still means to reach it takes a number
    // far above those the other tests' servers are handed (the lowest free
    // ones), which would otherwise take the freed number at once and answer
    // in its place.
    explicit XServer(int firstDisplay);
    // Ends the server.
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N"; empty when the server did not start.
    const std::string& display() const { return display_; }
    void stop();

private:
    // Starts the server with the display argument, if any; true once it
    // accepts connections.
    bool start(const std::vector<std::string>& display);

    ChildProcess server_;
    std::string output_;
    std::string display_;
};

}  // namespace testpeers
