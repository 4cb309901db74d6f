/*
 * Answers each GET over HTTPS, whatever its path, with one settable reply and records what was
 * asked. The handler runs on the server's threads while the test calls setReply() and received(),
 * so the reply and the record share one mutex.
 */
#include "tests/peers/StandInStatusServer.h"

#include <httplib.h>

#include <cctype>

namespace testpeers {

bool StandInStatusServer::start(const std::string& folder) {
    // Generous for a machine under load; the client closes each connection
    // after its answer, so stopping does not wait for them.
    return https_.start(folder, "Throwaway Status CA", std::chrono::seconds(10), [this](httplib::Server& server) {
        server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            Received received;
            received.target = request.target;
            for (const auto& header : request.headers) {
                std::string name = header.first;
                for (char& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // Names are lower-cased because HTTP ignores their case, so a test can look up one
                // spelling. Of a repeated header, the last value read stays.
                received.headers[name] = header.second;
            }
            // Held over both steps, so status and body come from the same setReply() call.
            std::lock_guard<std::mutex> guard(mutex_);
            received_.push_back(received);
            response.status = status_;
            response.set_content(body_, "application/json");
        });
    });
}

void StandInStatusServer::stop() {
    https_.stop();
}

void StandInStatusServer::setReply(int status, const std::string& body) {
    std::lock_guard<std::mutex> guard(mutex_);
    status_ = status;
    body_ = body;
}

// Hands out a copy, which later requests do not change.
std::vector<StandInStatusServer::Received> StandInStatusServer::received() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return received_;
}

}  // namespace testpeers
