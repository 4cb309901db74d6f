#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A minimal HTTP/1.1 server on 127.0.0.1 that reads every request body and
// throws it away, so that an upload benchmark measures the uploader and not
// the server. It answers 100 Continue when asked, 201 to PUT and 200 to
// anything else, always without a body, and keeps connections open. Bodies
// come sized or chunked; only their lengths are kept.
class DiscardingSink {
public:
    DiscardingSink() = default;
    ~DiscardingSink();
    DiscardingSink(const DiscardingSink&) = delete;
    DiscardingSink& operator=(const DiscardingSink&) = delete;

    // Listens on a free port; false when that fails.
    bool start();
    void stop();
    std::string baseUrl() const;

    // The body length of the last PUT to each target, and forgets them.
    std::map<std::string, uint64_t> takeReceived();
    int connectionCount() const { return connectionCount_; }

private:
    void acceptLoop();
    void serve(int fd);

    int listenFd_ = -1;
    unsigned short port_ = 0;
    std::thread acceptThread_;
    std::atomic<int> connectionCount_{0};

    std::mutex lock_;
    std::vector<int> connectionFds_;
    std::vector<std::thread> connectionThreads_;
    std::map<std::string, uint64_t> received_;
};
