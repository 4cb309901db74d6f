#pragma once

#include "HTTPClient/MVHTTPSessionConfig.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <cstdint>
#include <deque>
#include <system_error>

class MVHTTPRequest;

// Performs HTTP requests to the watch on one worker thread that owns one
// libcurl handle, so that the connection to the watch is kept from one
// request to the next. The calling thread waits while its request runs.
// Callers from several threads are served one at a time, each with the
// result of its own request.
class MVHTTPSession {
public:
    // Throws std::runtime_error("Failed to create worker thread(boost exception)")
    // when the worker cannot be started.
    explicit MVHTTPSession(const MVHTTPSessionConfig& config);
    // Stops the worker and joins it; no other thread may be inside perform()
    // or reset() by then.
    ~MVHTTPSession();
    MVHTTPSession(const MVHTTPSession&) = delete;
    MVHTTPSession& operator=(const MVHTTPSession&) = delete;

    // Runs the request and waits for it; true when the transport succeeded
    // (any HTTP status). The response is then in the request. No request:
    // false with a success code, and nothing is started.
    bool perform(MVHTTPRequest* request, std::error_code& error);
    // Drops the handle, and with it the open connection, once the running
    // request has finished; waits until that is done.
    void reset();

private:
    struct Job {
        MVHTTPRequest* request = nullptr;
        std::error_code error;
        bool done = false;
    };

    void workerLoop();

    MVHTTPSessionConfig config_;
    boost::mutex mutex_;
    boost::condition_variable workCondition_;
    boost::condition_variable doneCondition_;
    std::deque<Job*> pending_;
    bool resetRequested_ = false;
    boost::thread worker_;
};
