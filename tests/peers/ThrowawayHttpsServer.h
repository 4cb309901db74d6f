#pragma once

#include "tests/peers/HttpServerThread.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
class SSLServer;
}  // namespace httplib

namespace testpeers {

// An HTTPS server of cpp-httplib on a free port of 127.0.0.1, with a server
// certificate that a throwaway CA made for it signs, listening on a thread of
// its own.
class ThrowawayHttpsServer {
public:
    // Adds the server's handlers before it listens.
    using Routes = std::function<void(httplib::Server& server)>;

    ThrowawayHttpsServer();
    ~ThrowawayHttpsServer();
    ThrowawayHttpsServer(const ThrowawayHttpsServer&) = delete;
    ThrowawayHttpsServer& operator=(const ThrowawayHttpsServer&) = delete;

    // Makes the certificates in the folder, adds the routes and listens;
    // false when any of that fails. A read or write on a connection gives up
    // after the time-out.
    bool start(const std::string& folder, const std::string& caName, std::chrono::milliseconds ioTimeout,
               const Routes& routes);
    void stop();

    int port() const { return port_; }
    // The CA's certificate, for the clients to trust.
    const std::string& caFile() const { return caFile_; }
    // "https://127.0.0.1:<port>" followed by the path.
    std::string url(const std::string& pathAndQuery) const;

private:
    std::unique_ptr<httplib::SSLServer> server_;
    HttpServerThread listening_;
    int port_ = -1;
    std::string caFile_;
};

}  // namespace testpeers
