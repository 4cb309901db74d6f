/*
 * Hands requests from the calling threads to one worker, which owns the curl session. perform()
 * queues a pointer to its Job and sleeps until the worker sets done; reset() raises a flag and
 * sleeps until the worker clears it. mutex_ guards the queue, the flag and the results, but is
 * released while a transfer or cleanup runs. Queued requests go before a pending reset.
 */
#include "HTTPClient/MVHTTPSession.h"

#include "HTTPClient/MVCurlSession.h"
#include "HTTPClient/MVHTTPError.h"

#include <stdexcept>

MVHTTPSession::MVHTTPSession(const MVHTTPSessionConfig& config) : config_(config) {
    try {
        // worker_ is the last member declared, so the mutex, conditions and queue already exist
        // when the thread starts.
        worker_ = boost::thread(&MVHTTPSession::workerLoop, this);
    } catch (const boost::exception&) {
        throw std::runtime_error("Failed to create worker thread(boost exception)");
    } catch (const std::exception&) {
        throw std::runtime_error("Failed to create worker thread(boost exception)");
    }
}

MVHTTPSession::~MVHTTPSession() {
    worker_.interrupt();
    worker_.join();
}

bool MVHTTPSession::perform(MVHTTPRequest* request, std::error_code& error) {
    if (!request) {
        error = make_error_code(MVHTTPError::Success);
        return false;
    }
    Job job;
    job.request = request;
    boost::unique_lock<boost::mutex> lock(mutex_);
    pending_.push_back(&job);
    workCondition_.notify_one();
    // The job lives on this stack, so returning before done is set would leave the worker with a
    // dangling pointer. The loop also absorbs wake-ups meant for other callers.
    while (!job.done)
        doneCondition_.wait(lock);
    error = job.error;
    return !error;
}

void MVHTTPSession::reset() {
    boost::unique_lock<boost::mutex> lock(mutex_);
    resetRequested_ = true;
    workCondition_.notify_one();
    while (resetRequested_)
        doneCondition_.wait(lock);
}

void MVHTTPSession::workerLoop() {
    MVCurlSession curl(config_);
    try {
        for (;;) {
            boost::unique_lock<boost::mutex> lock(mutex_);
            // Waiting for work is the one place where the worker can be interrupted.
            while (pending_.empty() && !resetRequested_)
                workCondition_.wait(lock);

            if (!pending_.empty()) {
                Job* job = pending_.front();
                pending_.pop_front();
                // Other callers can queue their jobs while the transfer runs.
                lock.unlock();
                const MVHTTPError result = curl.perform(job->request);
                lock.lock();
                job->error = make_error_code(result);
                job->done = true;
            } else {
                lock.unlock();
                curl.finish();
                lock.lock();
                resetRequested_ = false;
            }
            // Waiters in perform() and reset() share this condition, so all are woken and each
            // checks its own flag.
            doneCondition_.notify_all();
        }
    } catch (const boost::thread_interrupted&) {
        curl.finish();
    }
}
