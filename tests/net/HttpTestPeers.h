#pragma once

#include "net/HttpConnection.h"
#include "tests/peers/ChildProcess.h"
#include "toolkit/TextLogger.h"

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httptest {

// Sets an environment variable, or removes it, until destroyed; then puts
// back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The proxy variables of the environment for one test: the given ones set,
// every other spelling removed.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::optional<std::string>& httpProxy = std::nullopt,
                              const std::optional<std::string>& httpsProxy = std::nullopt,
                              const std::optional<std::string>& noProxy = std::nullopt);

private:
    ScopedVariable http_;
    ScopedVariable https_;
    ScopedVariable noProxy_;
    ScopedVariable upperHttp_;
    ScopedVariable upperHttps_;
    ScopedVariable upperNoProxy_;
};

// Runs a program with an argument vector and waits for it; true on exit 0.
bool runProgram(const std::vector<std::string>& arguments);

// A throwaway certificate authority and a server certificate it signed, made
// with openssl in the folder; names are the certificate's subjectAltName.
struct TestCertificates {
    std::string caFile;
    std::string serverCertFile;
    std::string serverKeyFile;
    static std::optional<TestCertificates> make(const std::string& folder,
                                                const std::string& names = "IP:127.0.0.1,DNS:localhost");
};

// An httplib server on a free port of 127.0.0.1, running on its own thread
// until destroyed. Holds requests on a gate where a test needs them held.
class HttpPeer {
public:
    HttpPeer();
    HttpPeer(const std::string& certFile, const std::string& keyFile);
    ~HttpPeer();

    httplib::Server& server() { return *server_; }
    // Binds, then serves; call after the routes are in place.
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
    std::thread thread_;
    int port_ = -1;
    std::mutex gateMutex_;
    std::condition_variable gateChanged_;
    bool gateOpen_ = false;
    int arrivals_ = 0;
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

// Records every line the connection logs.
class RecordingLogger : public TavrinoLogging::ITextLogger {
public:
    void log(const std::string& text, LogLevel level) override;
    std::vector<std::pair<LogLevel, std::string>> lines();
    bool contains(const std::string& part);
    std::string all();

private:
    std::mutex mutex_;
    std::vector<std::pair<LogLevel, std::string>> lines_;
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
