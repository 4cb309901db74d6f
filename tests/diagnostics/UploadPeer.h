#pragma once

#include <openssl/ssl.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A stand-in for the crash-report service: HTTPS on a free port of 127.0.0.1
// with a throwaway certificate authority made by openssl, one connection at a
// time. It keeps each request as it arrived, raw body included, and answers
// with the status set, or holds the answer until released.
class UploadPeer {
public:
    struct Request {
        std::string method;
        std::string target;
        // Names in lower case.
        std::map<std::string, std::string> headers;
        std::string body;
    };

    UploadPeer();
    ~UploadPeer();
    UploadPeer(const UploadPeer&) = delete;
    UploadPeer& operator=(const UploadPeer&) = delete;

    // Makes the certificates in the folder and starts serving.
    bool start(const std::string& folder);
    std::string url(const std::string& path) const;
    const std::string& caFile() const { return caFile_; }

    void setStatus(int status);
    // While held, a request is kept and answered only when released.
    void hold();
    void release();

    std::vector<Request> requests();
    std::size_t requestCount();

private:
    void serve();
    void handle(int client);

    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::string caFile_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool held_ = false;
    int status_ = 201;
    std::vector<Request> requests_;
};

// The parts of a multipart/form-data body: each part's header lines and
// content, split at the boundary exactly as it must appear.
struct MultipartPart {
    std::vector<std::string> headerLines;
    std::string content;
};
bool parseMultipart(const std::string& body, const std::string& boundary, std::vector<MultipartPart>& parts);
