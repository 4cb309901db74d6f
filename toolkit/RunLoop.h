#pragma once

#include "toolkit/RunLoopHandler.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace MV {

// What a run loop shares with its thread; it lives until both have let go.
template <typename F>
struct RunLoopSharedData {
    std::deque<F> jobs;
    std::condition_variable_any wakeUp;
    // Recursive, so that a job may post to its own loop.
    std::recursive_mutex lock;
    bool started = false;
    // Never cleared.
    bool stopped = false;
    // The thread waits for a job, its handler told that the queue ran dry.
    bool idle = false;
};

// A job queue served by one thread of its own: jobs posted from any thread run
// one after another, in the order posted, on that thread. The thread is never
// joined: stop and the destructor return at once, and a job that is running
// then finishes on the thread, which keeps the shared data and the handler
// alive until it ends.
template <typename F>
class RunLoop {
public:
    RunLoop() : data_(std::make_shared<RunLoopSharedData<F>>()) {}

    virtual ~RunLoop() { stop(); }

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Starts the loop's thread. False for an empty handler, for a second start
    // (a loop runs at most one thread in its life, even after stop) and when no
    // thread can be made.
    bool start(std::shared_ptr<RunLoopHandler<F>> handler) {
        if (!handler)
            return false;
        std::lock_guard<std::recursive_mutex> lock(data_->lock);
        if (data_->started)
            return false;
        try {
            std::thread(&RunLoop::run, data_, std::move(handler)).detach();
        } catch (const std::system_error&) {
            return false;
        }
        data_->started = true;
        return true;
    }

    // Appends a copy of the job and wakes the thread; false, with the job
    // dropped, once the loop is stopped. Jobs posted before start wait for it.
    bool post(const F& job) {
        std::lock_guard<std::recursive_mutex> lock(data_->lock);
        if (data_->stopped)
            return false;
        data_->jobs.push_back(job);
        data_->idle = false;
        data_->wakeUp.notify_all();
        return true;
    }

    // Whether every job posted so far has run to its end and the handler
    // was told that the queue ran dry.
    bool isIdle() const {
        std::lock_guard<std::recursive_mutex> lock(data_->lock);
        return data_->idle;
    }

    // Stops the loop for good and destroys the pending jobs without running
    // them. A running job finishes; nobody waits for it.
    void stop() {
        std::deque<F> dropped;
        {
            std::lock_guard<std::recursive_mutex> lock(data_->lock);
            data_->stopped = true;
            dropped.swap(data_->jobs);
            data_->wakeUp.notify_all();
        }
    }

private:
    static void run(std::shared_ptr<RunLoopSharedData<F>> data, std::shared_ptr<RunLoopHandler<F>> handler) {
        std::unique_lock<std::recursive_mutex> lock(data->lock);
        while (!data->stopped) {
            if (data->jobs.empty()) {
                handler->onIdle();
                data->idle = true;
                data->wakeUp.wait(lock);
                continue;
            }
            {
                F job = std::move(data->jobs.front());
                data->jobs.pop_front();
                lock.unlock();
                handler->handle(job);
            }
            lock.lock();
        }
    }

    std::shared_ptr<RunLoopSharedData<F>> data_;
};

}  // namespace MV
