#include "tests/peers/StandInStatusServer.h"

#include "tests/peers/ThrowawayCertificates.h"

#include <httplib.h>

#include <cctype>

namespace testpeers {

StandInStatusServer::StandInStatusServer() = default;

StandInStatusServer::~StandInStatusServer() {
    stop();
}

bool StandInStatusServer::start(const std::string& folder) {
    ThrowawayCertificates certificates;
    if (!certificates.make(folder, "Throwaway Status CA"))
        return false;
    caFile_ = certificates.caFile;
    server_ = std::make_unique<httplib::SSLServer>(certificates.serverCertificate.c_str(),
                                                   certificates.serverKey.c_str());
    if (!server_->is_valid())
        return false;
    // Generous for a machine under load; the client closes each connection
    // after its answer, so stopping does not wait for them.
    server_->set_read_timeout(std::chrono::seconds(10));
    server_->set_write_timeout(std::chrono::seconds(10));
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Received received;
        received.target = request.target;
        for (const auto& header : request.headers) {
            std::string name = header.first;
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            received.headers[name] = header.second;
        }
        std::lock_guard<std::mutex> guard(mutex_);
        received_.push_back(received);
        response.status = status_;
        response.set_content(body_, "application/json");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        return false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return true;
}

void StandInStatusServer::stop() {
    if (server_)
        server_->stop();
    if (thread_.joinable())
        thread_.join();
}

std::string StandInStatusServer::url(const std::string& pathAndQuery) const {
    return "https://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

void StandInStatusServer::setReply(int status, const std::string& body) {
    std::lock_guard<std::mutex> guard(mutex_);
    status_ = status;
    body_ = body;
}

std::vector<StandInStatusServer::Received> StandInStatusServer::received() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return received_;
}

}  // namespace testpeers
