#pragma once

#include "net/HttpConnection.h"
#include "tests/peers/ChildProcess.h"
#include "tests/peers/HttpServerThread.h"
#include "tests/support/Gate.h"

#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httptest {

// An httplib server on a free port of 127.0.0.1, running on its own thread
// until destroyed. Holds requests on a gate where a test needs them held.
class HttpPeer {
public:
    HttpPeer();
    HttpPeer(const std::string& certFile, const std::string& keyFile);
    ~HttpPeer();

    httplib::Server& server() { return *server_; }
    // Binds, then returns once it serves; call after the routes are in place.
    bool start();
    int port() const { return port_; }
    std::string url(const std::string& path) const;

    // The gate: handlers wait on it (at most 30 seconds) until opened.
    void waitAtGate();
    void openGate();
    // How many handlers have come to the gate so far.
    int arrivedAtGate();

private:
    std::unique_ptr<httplib::Server> server_;
    bool secure_ = false;
    testpeers::HttpServerThread listening_;
    int port_ = -1;
    testsupport::Gate gate_;
};

// The fixed origin of the connection tests:
//   /status/<n>  answers n with the body "status <n>" (500 answers JSON);
//   /redirect    302 to /status/201;
//   /echo        200 with "method|user-agent|cookie|x-order|body", the header
//                "X-Test: yes" and a cookie "token=SERVERSECRET";
//   /slow        200, one chunk, then waits at the gate before the rest;
//   /via         200 with the Via header the request arrived with.
class OriginServer : public HttpPeer {
public:
    OriginServer();
    OriginServer(const std::string& certFile, const std::string& keyFile);

private:
    void addRoutes();
};

// A proxy that refuses every request with 407 and records the user names of
// the Basic credentials it was offered ("" for a request without any).
class RefusingProxy : public HttpPeer {
public:
    RefusingProxy();
    std::vector<std::string> userNames();
    void clear();

private:
    std::mutex mutex_;
    std::vector<std::string> userNames_;
};

// Debian's tinyproxy with Basic authentication on a free port, its
// configuration and log under the test's root.
class AuthenticatingProxy {
public:
    AuthenticatingProxy(const std::string& user, const std::string& password);
    bool start();
    int port() const { return port_; }
    std::string hostAndPort() const;
    // What tinyproxy logged (each connection, and why one failed) and printed.
    std::string log() const;

private:
    std::string user_;
    std::string password_;
    int port_ = -1;
    testpeers::ChildProcess process_;
};

// A listening socket that accepts connections into its backlog and never
// answers them.
class SilentSocket {
public:
    SilentSocket();
    ~SilentSocket();
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = -1;
};

// What a connection reported, one entry per callback.
struct Outcome {
    bool response = false;
    std::string body;
    std::optional<unsigned> status;
    std::string headers;
};

class OutcomeRecorder {
public:
    // Registers both callbacks on the connection.
    void attach(MovaroWinToolkit::HttpConnection& connection);
    // Waits for the count-th outcome (1-based) and returns it.
    std::optional<Outcome> wait(std::size_t count = 1);
    std::size_t count();

private:
    void add(Outcome outcome);
    std::mutex mutex_;
    std::vector<Outcome> outcomes_;
};

}  // namespace httptest
