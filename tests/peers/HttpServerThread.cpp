#include "tests/peers/HttpServerThread.h"

#include "tests/support/TestSupport.h"

#include <httplib.h>

#include <chrono>

namespace testpeers {

HttpServerThread::~HttpServerThread() {
    stop();
}

bool HttpServerThread::start(httplib::Server& server) {
    server_ = &server;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = false;
    }
    thread_ = std::thread([this] { listen(); });
    return testsupport::waitFor([this] {
               std::lock_guard<std::mutex> lock(mutex_);
               return ended_ || server_->is_running();
           }) &&
           server_->is_running();
}

void HttpServerThread::stop() {
    if (!thread_.joinable())
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    bool stopped = false;
    while (!ended_) {
        // Only a running server can be stopped, and only once: until the
        // thread marks it running (a start that gave up waiting), look again.
        if (!stopped && server_->is_running()) {
            server_->stop();
            stopped = true;
        }
        changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return ended_; });
    }
    lock.unlock();
    thread_.join();
}

void HttpServerThread::listen() {
    server_->listen_after_bind();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

}  // namespace testpeers
