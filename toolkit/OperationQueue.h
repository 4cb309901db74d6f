#pragma once

#include "toolkit/Clock.h"

#include <cstdint>
#include <list>
#include <memory>

class Operation;

namespace boost {
class thread;
}

// A pool of worker threads that takes operations in the order they were added.
// Adding an operation wakes an idle worker, so it starts at once; an idle
// worker also looks for work again after 500 ms without a wake-up.
//
// The worker count is the most workers the queue runs at once, not what it
// keeps: a worker is started when an operation is added that the idle workers
// cannot take, and stays until the queue stops. The program's queues together
// allow well over a hundred workers, of which a session mostly needs a few;
// workers made in advance would idle all session and each cost the process
// its stack at exit.
class OperationQueue {
public:
    OperationQueue();
    // A queue whose idle workers sleep on the given clock.
    explicit OperationQueue(std::shared_ptr<MV::Clock> clock);
    // Stops the queue.
    ~OperationQueue();

    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // The most workers the queue runs at once after the next start (6 at
    // first). Refused, with false, while the queue is started. A count of 0 or
    // less starts no worker.
    bool setWorkerCount(int32_t count);

    // Discards what is pending and lets workers start; nothing when started.
    void start();

    // Appends the operation and wakes an idle worker, or starts a worker when
    // the idle ones are too few and the count allows; an empty pointer is
    // ignored. It does not check that the queue is started: start and stop
    // discard what is pending, so owners start their queue first.
    void addOperation(std::shared_ptr<Operation> operation);

    // Drops every operation no worker has taken yet. Operations already taken
    // go on; their owner cancels them when they must stop.
    void cancelAllOperations();

    // Interrupts every worker and waits at most 50 ms for each, never for the
    // worker it is called from; drops what is pending. A worker still inside
    // an operation then ends by itself once the operation returns. The queue
    // can be started again.
    void stop();

private:
    struct State;

    // Called with the queue lock held.
    void startWorker();
    // A worker of the given run of the queue (from one start to the stop).
    static void workerProc(std::shared_ptr<State> state, uint64_t run);
    // Called with the queue lock held.
    static std::shared_ptr<Operation> takeNextOperation(State& state);
    // Sleeps until the next wake-up after the one counted as seen, or for the
    // idle time; an interruption point.
    static void idleWait(State& state, uint64_t seen);
    // Counts a wake-up and tells one idle worker, or all of them.
    static void wake(State& state, bool all);

    // Shared with the workers, so that a worker that outlives stop() or the
    // queue itself touches nothing that was freed.
    std::shared_ptr<State> state_;
    // Guarded by the queue lock in the state.
    std::list<boost::thread> workers_;
};
