#include "tests/peers/ThrowawayHttpsServer.h"

#include "tests/peers/ThrowawayCertificates.h"

#include <httplib.h>

namespace testpeers {

ThrowawayHttpsServer::ThrowawayHttpsServer() = default;

ThrowawayHttpsServer::~ThrowawayHttpsServer() {
    stop();
}

bool ThrowawayHttpsServer::start(const std::string& folder, const std::string& caName,
                                 std::chrono::milliseconds ioTimeout, const Routes& routes) {
    ThrowawayCertificates certificates;
    if (!certificates.make(folder, caName))
        return false;
    caFile_ = certificates.caFile;
    server_ = std::make_unique<httplib::SSLServer>(certificates.serverCertificate.c_str(),
                                                   certificates.serverKey.c_str());
    if (!server_->is_valid())
        return false;
    server_->set_read_timeout(ioTimeout);
    server_->set_write_timeout(ioTimeout);
    // An answer goes out in several writes (headers, then body); with Nagle's
    // algorithm the later ones wait for the client's delayed acknowledgement,
    // which made every request take some 40 ms on loopback.
    server_->set_tcp_nodelay(true);
    routes(*server_);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        return false;
    return listening_.start(*server_);
}

void ThrowawayHttpsServer::stop() {
    listening_.stop();
}

std::string ThrowawayHttpsServer::url(const std::string& pathAndQuery) const {
    return "https://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

}  // namespace testpeers
