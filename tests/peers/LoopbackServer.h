#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace testpeers {

// A TCP server on a free port of 127.0.0.1 for the peers that speak their
// protocol themselves: each connection it accepts is served by the handler
// on a thread of its own. Stopping shuts the listener and every open
// connection down, so that a handler blocked on its socket returns, and
// joins all the threads.
class LoopbackServer {
public:
    // Serves one connected socket; the server closes it once this returns.
    using Handler = std::function<void(int fd)>;

    LoopbackServer() = default;
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // False when no port could be had.
    bool start(int backlog, Handler handler);
    void stop();

    unsigned short port() const { return port_; }
    // Connections accepted so far.
    int connectionCount() const { return connectionCount_; }

private:
    void acceptLoop();
    void serve(int fd);

    Handler handler_;
    std::mutex mutex_;
    bool stopping_ = false;
    int listenFd_ = -1;
    unsigned short port_ = 0;
    std::thread acceptThread_;
    std::vector<std::thread> connectionThreads_;
    std::vector<int> connectionFds_;
    std::atomic<int> connectionCount_{0};
};

}  // namespace testpeers
