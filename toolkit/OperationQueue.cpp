#include "toolkit/OperationQueue.h"

#include "toolkit/Operation.h"
#include "toolkit/SystemClock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#include <boost/chrono.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

namespace {

constexpr auto kLockAttempt = boost::chrono::milliseconds(50);
constexpr auto kJoinWait = boost::chrono::milliseconds(50);
constexpr auto kIdleSleep = std::chrono::milliseconds(500);
// A worker's stack. The operations read playlists, tags and pictures and ask
// the web API, all far within it (the suites pass with it under the
// sanitizers, whose frames are larger). Of the default 8 MiB stacks the C
// library keeps five for new threads (40 MiB) and unmaps every other one as its
// worker ends, one by one, which made stopping a large queue slow; the
// program's queues at their fullest fit in that cache at this size.
constexpr size_t kWorkerStackSize = 256 * 1024;

}  // namespace

struct OperationQueue::State {
    explicit State(std::shared_ptr<MV::Clock> c) : clock(std::move(c)) {}

    const std::shared_ptr<MV::Clock> clock;
    // Guards everything below and the queue's worker set.
    boost::timed_mutex lock;
    std::list<std::shared_ptr<Operation>> pending;
    // Read by workers that have not got the lock, hence atomic.
    std::atomic<bool> started{false};
    int32_t workerCount = 6;
    // Counts the starts, so that a worker of an earlier run, left to end by
    // itself, never takes the work of a later one.
    uint64_t run = 0;
    // The workers of this run that are inside an operation.
    size_t busy = 0;

    // Taken after the queue lock when both are held. An idle worker sleeps
    // until the count moves on from what it saw with the queue lock held, so
    // an operation added after that look is never slept through.
    std::mutex wakeLock;
    std::condition_variable wakeCondition;
    uint64_t wakeups = 0;
};

OperationQueue::OperationQueue() : OperationQueue(MV::SystemClock::instance()) {}

OperationQueue::OperationQueue(std::shared_ptr<MV::Clock> clock)
    : state_(std::make_shared<State>(std::move(clock))) {}

OperationQueue::~OperationQueue() {
    stop();
}

bool OperationQueue::setWorkerCount(int32_t count) {
    std::lock_guard<boost::timed_mutex> lock(state_->lock);
    if (state_->started)
        return false;
    state_->workerCount = count;
    return true;
}

void OperationQueue::start() {
    std::lock_guard<boost::timed_mutex> lock(state_->lock);
    if (state_->started)
        return;
    state_->pending.clear();
    state_->started = true;
    ++state_->run;
    state_->busy = 0;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    if (!operation)
        return;
    {
        std::lock_guard<boost::timed_mutex> lock(state_->lock);
        state_->pending.push_back(std::move(operation));
        // Workers not inside an operation take what is pending; one more is
        // started only when they are too few for it.
        const size_t most = state_->workerCount > 0 ? static_cast<size_t>(state_->workerCount) : 0;
        if (state_->started && workers_.size() < most && state_->pending.size() > workers_.size() - state_->busy)
            startWorker();
    }
    wake(*state_, false);
}

void OperationQueue::startWorker() {
    boost::thread::attributes attributes;
    attributes.set_stack_size(kWorkerStackSize);
    std::shared_ptr<State> state = state_;
    const uint64_t run = state_->run;
    workers_.emplace_back(attributes, [state, run] { workerProc(state, run); });
}

void OperationQueue::cancelAllOperations() {
    std::list<std::shared_ptr<Operation>> dropped;
    std::lock_guard<boost::timed_mutex> lock(state_->lock);
    dropped.swap(state_->pending);
}

void OperationQueue::stop() {
    std::list<std::shared_ptr<Operation>> dropped;
    std::lock_guard<boost::timed_mutex> lock(state_->lock);
    if (state_->started) {
        // Idle workers wait on a condition, which no interruption ends.
        for (boost::thread& worker : workers_)
            worker.interrupt();
        wake(*state_, true);
        for (boost::thread& worker : workers_) {
            if (worker.joinable() && worker.get_id() != boost::this_thread::get_id())
                worker.try_join_for(kJoinWait);
            // A worker that has not ended by now ends by itself; it shares the
            // state, so it outlives the queue safely.
            if (worker.joinable())
                worker.detach();
        }
    }
    workers_.clear();
    dropped.swap(state_->pending);
    state_->started = false;
}

std::shared_ptr<Operation> OperationQueue::takeNextOperation(State& state) {
    if (state.pending.empty())
        return nullptr;
    std::shared_ptr<Operation> next = std::move(state.pending.front());
    state.pending.pop_front();
    return next;
}

void OperationQueue::idleWait(State& state, uint64_t seen) {
    {
        std::unique_lock<std::mutex> lock(state.wakeLock);
        const MV::Clock::TimePoint deadline = state.clock->now() + kIdleSleep;
        while (state.wakeups == seen && state.clock->now() < deadline)
            state.clock->waitUntil(lock, state.wakeCondition, deadline);
    }
    boost::this_thread::interruption_point();
}

void OperationQueue::wake(State& state, bool all) {
    {
        std::lock_guard<std::mutex> lock(state.wakeLock);
        ++state.wakeups;
    }
    if (all)
        state.wakeCondition.notify_all();
    else
        state.wakeCondition.notify_one();
}

void OperationQueue::workerProc(std::shared_ptr<State> state, uint64_t run) {
    try {
        bool busy = false;
        for (;;) {
            std::shared_ptr<Operation> operation;
            uint64_t seen = 0;
            {
                boost::unique_lock<boost::timed_mutex> lock(state->lock, boost::try_to_lock);
                // stop() holds the lock while it waits for the workers, so the
                // lock is taken in short attempts with a look for an
                // interruption in between.
                while (!lock.owns_lock()) {
                    if (!state->started)
                        return;
                    boost::this_thread::interruption_point();
                    lock.try_lock_for(kLockAttempt);
                }
                if (!state->started || state->run != run)
                    return;
                if (busy) {
                    --state->busy;
                    busy = false;
                }
                boost::this_thread::interruption_point();
                operation = takeNextOperation(*state);
                if (operation) {
                    ++state->busy;
                    busy = true;
                } else {
                    std::lock_guard<std::mutex> wakeLock(state->wakeLock);
                    seen = state->wakeups;
                }
            }
            if (operation)
                operation->execute();
            else
                idleWait(*state, seen);
        }
    } catch (const boost::thread_interrupted&) {
        // stop() asked this worker to end.
    }
}
