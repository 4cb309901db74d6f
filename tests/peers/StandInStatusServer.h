#pragma once

#include "tests/peers/ThrowawayHttpsServer.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testpeers {

// A stand-in for the maker's status server: HTTPS on a free port of
// 127.0.0.1 with a certificate of a throwaway CA. Every GET is answered with
// the reply set, and recorded.
class StandInStatusServer {
public:
    struct Received {
        std::string target;
        // Names in lower case.
        std::map<std::string, std::string> headers;
    };

    // Makes the certificates in the folder and starts serving.
    bool start(const std::string& folder);
    void stop();
    const std::string& caFile() const { return https_.caFile(); }
    std::string url(const std::string& pathAndQuery) const { return https_.url(pathAndQuery); }

    void setReply(int status, const std::string& body);
    std::vector<Received> received() const;

private:
    mutable std::mutex mutex_;
    int status_ = 200;
    std::string body_;
    std::vector<Received> received_;
    // Last, so that it stops serving before the state above goes.
    ThrowawayHttpsServer https_;
};

}  // namespace testpeers
