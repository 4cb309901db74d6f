/*
 * Serves connections on a loopback port, with one thread that accepts and one thread per
 * connection that runs the handler. The mutex guards the stopping flag and the list of open
 * connections, through which stop wakes handlers blocked on their sockets. Stopping waits for
 * every handler to return.
 */
#include "tests/peers/LoopbackServer.h"

#include "tests/peers/LoopbackListener.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace testpeers {

LoopbackServer::~LoopbackServer() {
    stop();
}

bool LoopbackServer::start(int backlog, Handler handler) {
    handler_ = std::move(handler);
    listenFd_ = listenOnLoopback(backlog, port_);
    if (listenFd_ < 0)
        return false;
    acceptThread_ = std::thread(&LoopbackServer::acceptLoop, this);
    return true;
}

void LoopbackServer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (listenFd_ < 0 || stopping_)
            return;
        stopping_ = true;
        ::shutdown(listenFd_, SHUT_RDWR);
        for (int fd : connectionFds_)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Joined without the lock, since the accept loop and each ending connection take it and would
    // otherwise wait forever.
    acceptThread_.join();
    // The accept thread is gone: no connection thread starts any more.
    for (std::thread& thread : connectionThreads_)
        thread.join();
    connectionThreads_.clear();
    ::close(listenFd_);
    listenFd_ = -1;
}

void LoopbackServer::acceptLoop() {
    for (;;) {
        const int fd = acceptConnection(listenFd_);
        if (fd < 0)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        // A connection accepted while stop ran missed its round of shutdowns, so it is closed here
        // instead of getting a thread that stop would wait on.
        if (stopping_) {
            ::close(fd);
            return;
        }
        ++connectionCount_;
        connectionFds_.push_back(fd);
        connectionThreads_.emplace_back(&LoopbackServer::serve, this, fd);
    }
}

void LoopbackServer::serve(int fd) {
    handler_(fd);
    {
        // Out of the list before the number can be reused by another socket.
        std::lock_guard<std::mutex> lock(mutex_);
        connectionFds_.erase(std::remove(connectionFds_.begin(), connectionFds_.end(), fd), connectionFds_.end());
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

}  // namespace testpeers
