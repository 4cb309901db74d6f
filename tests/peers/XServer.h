#pragma once

#include "tests/peers/ChildProcess.h"

#include <string>

namespace testpeers {

// An X server of the test's own (Xvfb) on the first free display number. It
// resets when its last client leaves, as a bare server a user starts does.
// Known by what it wrote itself: its output goes to a file of its own, so
// that a server started after another ended never reads the other's number.
class XServer {
public:
    // Returns once the server accepts connections, or has failed to start.
    XServer();
    // Ends the server.
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N"; empty when the server did not start.
    const std::string& display() const { return display_; }
    void stop();

private:
    ChildProcess server_;
    std::string output_;
    std::string display_;
};

}  // namespace testpeers
