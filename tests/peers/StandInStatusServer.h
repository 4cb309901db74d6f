#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}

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

    StandInStatusServer();
    ~StandInStatusServer();
    StandInStatusServer(const StandInStatusServer&) = delete;
    StandInStatusServer& operator=(const StandInStatusServer&) = delete;

    // Makes the certificates in the folder and starts serving.
    bool start(const std::string& folder);
    void stop();
    const std::string& caFile() const { return caFile_; }
    std::string url(const std::string& pathAndQuery) const;

    void setReply(int status, const std::string& body);
    std::vector<Received> received() const;

private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = -1;
    std::string caFile_;
    mutable std::mutex mutex_;
    int status_ = 200;
    std::string body_;
    std::vector<Received> received_;
};

}  // namespace testpeers
