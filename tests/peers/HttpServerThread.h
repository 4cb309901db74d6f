#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}  // namespace httplib

namespace testpeers {

// Runs a bound cpp-httplib server on a thread of its own. cpp-httplib's stop()
// does nothing until the listening thread has marked the server running, and
// a stop lost that way leaves the thread waiting in accept for a connection
// that never comes: start() returns only once the server serves, and stop()
// stops it whenever the thread got that far.
class HttpServerThread {
public:
    HttpServerThread() = default;
    ~HttpServerThread();
    HttpServerThread(const HttpServerThread&) = delete;
    HttpServerThread& operator=(const HttpServerThread&) = delete;

    // Listens on the server, which is bound already and outlives this; false
    // when it stopped listening without serving.
    bool start(httplib::Server& server);
    // Stops the server and joins its thread; nothing once stopped.
    void stop();

private:
    void listen();

    httplib::Server* server_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
};

}  // namespace testpeers
