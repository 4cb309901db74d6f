/*
 * Runs an OperationQueue on real worker threads but on a clock that the tests move by hand, and
 * reads the outcome from a journal the operations write to. The usual path is to set the worker
 * count, start the queue, add operations and then wait for the last expected entry. Gates hold an
 * operation in the middle of its work so that a cancel, a stop or the queue's destruction meets it
 * there. With a single worker the order of the journal is fixed, which lets whole lists be
 * compared. The last test calls operations directly, without a queue.
 */
#include "toolkit/BlockOperation.h"
#include "toolkit/Operation.h"
#include "toolkit/OperationQueue.h"

#include "tests/support/Gate.h"
#include "tests/support/Journal.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::Gate;
using testsupport::Journal;
using testsupport::ManualClock;

// The threads of this process now.
int threadCount() {
    // Linux lists the count in a line such as "Threads:" followed by a tab and the number. The
    // label is 8 characters long, and std::stoi skips the white space after it.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    // Reached when there is no such line or the file cannot be opened.
    return -1;
}

class OperationQueueTest : public testing::Test {
protected:
    // An operation that notes its work as "<name>" and its completion as
    // "<name> done".
    std::shared_ptr<BlockOperation> noting(const std::string& name, Gate* gate = nullptr) {
        // The block keeps only the address of the gate. A test whose gate is a local variable must
        // therefore see the operation get past it before the test body ends, because the queue in
        // the fixture lives longer than that local.
        auto operation = BlockOperation::create([this, name, gate] {
            journal.add(name);
            if (gate)
                gate->wait();
        });
        operation->setCompletion([this, name](const std::shared_ptr<Operation>&) { journal.add(name + " done"); });
        return operation;
    }

    // Idle workers sleep on the test's clock; moving it on wakes them.
    bool eventually(const std::string& entry) {
        // Time moves by 500 ms on each poll, so a worker that went to sleep between two additions
        // still comes round to look at the queue.
        return testsupport::waitFor([&] {
            clock->advance(std::chrono::milliseconds(500));
            return journal.has(entry);
        });
    }

    // Must stay ahead of the queue, whose initializer reads this pointer; members are built in the
    // order they are declared.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Journal journal;
    // Declared last: destroyed first, while the journal still exists.
    OperationQueue queue{clock};
};

TEST_F(OperationQueueTest, OneWorkerRunsOperationsInOrderAndCompletesEachOnTheWorker) {
    ASSERT_TRUE(queue.setWorkerCount(1));
    queue.start();

    // Both are plain variables written on the worker. They are read only after "C done", which the
    // single worker notes after the completion of A has filled them in.
    std::shared_ptr<Operation> completed;
    std::thread::id workerThread;
    auto first = noting("A");
    // Replaces the completion that noting() installed, so "A done" has to be added by hand and
    // still appears just once.
    first->setCompletion([&](const std::shared_ptr<Operation>& operation) {
        completed = operation;
        workerThread = std::this_thread::get_id();
        journal.add("A done");
    });
    queue.addOperation(first);
    queue.addOperation(noting("B"));
    queue.addOperation(noting("C"));

    ASSERT_TRUE(eventually("C done"));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"A", "A done", "B", "B done", "C", "C done"}));
    EXPECT_EQ(completed, first);
    EXPECT_NE(workerThread, std::this_thread::get_id());
}

TEST_F(OperationQueueTest, AddingWakesAnIdleWorkerWithoutWaitingOutItsSleep) {
    ASSERT_TRUE(queue.setWorkerCount(2));
    queue.start();
    queue.addOperation(noting("first"));
    ASSERT_TRUE(eventually("first done"));

    // The clock stands still from here on: only a wake-up gets the work going.
    for (const char* name : {"second", "third"}) {
        queue.addOperation(noting(name));
        EXPECT_TRUE(testsupport::waitFor([&] { return journal.has(std::string(name) + " done"); })) << name;
    }
}

TEST_F(OperationQueueTest, StartDiscardsWhatWasAddedBeforeAndEmptyPointersAreIgnored) {
    ASSERT_TRUE(queue.setWorkerCount(1));
    queue.addOperation(noting("early"));
    queue.start();
    queue.addOperation(nullptr);
    queue.addOperation(noting("late"));

    ASSERT_TRUE(eventually("late done"));
    // "early" was added before the start and leaves no trace, neither its work nor its completion.
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"late", "late done"}));
}

TEST_F(OperationQueueTest, CancelledOperationsSkipTheirWorkOrTheirCompletion) {
    ASSERT_TRUE(queue.setWorkerCount(1));
    queue.start();
    Gate gate;
    auto running = noting("running", &gate);
    auto pending = noting("pending");
    queue.addOperation(running);
    queue.addOperation(pending);
    queue.addOperation(noting("after"));
    // The first operation has to be inside its block before the cancels. Cancelled any sooner, it
    // would skip its work as well, and "running" would be missing from the journal.
    ASSERT_TRUE(eventually("running"));

    pending->cancel();
    running->cancel();
    EXPECT_TRUE(running->isCancelled());
    gate.open();

    // One worker: "after" runs only once the other two are dealt with.
    ASSERT_TRUE(eventually("after done"));
    // "pending" was cancelled before its turn and leaves nothing. "running" had already begun, so
    // its work stays noted, but "running done" is missing because the cancel came before its
    // completion.
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"running", "after", "after done"}));
}

TEST_F(OperationQueueTest, CancelAllDropsThePendingButNotTheRunning) {
    ASSERT_TRUE(queue.setWorkerCount(1));
    queue.start();
    Gate gate;
    queue.addOperation(noting("running", &gate));
    queue.addOperation(noting("pending"));
    ASSERT_TRUE(eventually("running"));

    queue.cancelAllOperations();
    gate.open();
    // Added after the cancel, so it shows that the queue goes on taking and running work.
    queue.addOperation(noting("after"));

    ASSERT_TRUE(eventually("after done"));
    // Unlike a cancel on the operation itself, cancelling through the queue leaves the running one
    // its completion, hence "running done".
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"running", "running done", "after", "after done"}));
}

TEST_F(OperationQueueTest, WorkerCountIsTakenBeforeStartAndRefusedAfter) {
    ASSERT_TRUE(queue.setWorkerCount(3));
    queue.start();
    EXPECT_FALSE(queue.setWorkerCount(1));

    // Three operations that each wait until all three run at once.
    std::atomic<int> inside{0};
    for (int i = 0; i < 3; ++i) {
        // The counter is shared by reference, but the index is copied because the loop variable
        // changes and is gone before a worker may get to it. With fewer than three workers the
        // count could not reach 3 while the first ones wait, and their entries would be missing.
        queue.addOperation(BlockOperation::create([&, i] {
            ++inside;
            if (testsupport::waitFor([&] { return inside == 3; }))
                journal.add("together " + std::to_string(i));
        }));
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(eventually("together " + std::to_string(i)));
}

TEST_F(OperationQueueTest, WorkersStartAsTheWorkNeedsThemAndNeverBeyondTheCount) {
    ASSERT_TRUE(queue.setWorkerCount(8));
    // Other tests' workers may still be ending, never starting.
    const int before = threadCount();
    queue.start();
    // Starting alone adds no threads; they come with the operations.
    EXPECT_LE(threadCount(), before);

    // Rounds of work that needs every worker at once: the first starts them
    // all, the next finds them again.
    for (int round = 0; round < 2; ++round) {
        std::atomic<int> inside{0};
        for (int i = 0; i < 8; ++i) {
            queue.addOperation(BlockOperation::create([&, round, i] {
                ++inside;
                if (testsupport::waitFor([&] { return inside == 8; }))
                    journal.add("together " + std::to_string(round) + "." + std::to_string(i));
            }));
        }
        // Also keeps the counter of this round alive long enough: the operations hold it by
        // reference, and an entry is written only after its operation has last read it.
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(eventually("together " + std::to_string(round) + "." + std::to_string(i)));
        // A second round that started new workers beside the idle ones would go past this bound.
        EXPECT_LE(threadCount(), before + 8) << "round " << round;
    }
}

TEST_F(OperationQueueTest, NoWorkersMeansAStartedQueueThatRunsNothing) {
    ASSERT_TRUE(queue.setWorkerCount(0));
    queue.start();
    // The queue counts as started even with no workers, so the count is locked as usual.
    EXPECT_FALSE(queue.setWorkerCount(1));
    queue.addOperation(noting("never"));
    // Ten steps of 500 ms give a worker, if there were one, 5 seconds of test time to pick the
    // operation up.
    for (int i = 0; i < 10; ++i)
        clock->advance(std::chrono::milliseconds(500));
    queue.stop();
    EXPECT_TRUE(journal.entries().empty());
}

TEST_F(OperationQueueTest, StopDropsThePendingAndAStartRunsNewWorkOnFreshWorkers) {
    ASSERT_TRUE(queue.setWorkerCount(1));
    queue.start();
    Gate gate;
    // Thread ids are reused once a thread ends; a thread-local mark is not.
    static thread_local bool onFirstWorker = false;
    auto running = BlockOperation::create([&] {
        // A thread-local variable is not captured by the lambda: the name means the copy of
        // whichever thread runs the block. This sets it for the first worker only, and any other
        // thread still sees false.
        onFirstWorker = true;
        journal.add("running");
        gate.wait();
        journal.add("running finished");
    });
    queue.addOperation(running);
    queue.addOperation(noting("pending"));
    ASSERT_TRUE(eventually("running"));

    // The busy worker is waited for only briefly and left to finish.
    queue.stop();
    // Opened only after stop() has returned, so the stop cannot have depended on the operation
    // finishing.
    gate.open();
    ASSERT_TRUE(queue.setWorkerCount(1));
    queue.start();
    std::atomic<bool> restartedOnFirstWorker{true};
    // Starts from true, so the check at the end passes only if this block really ran, and ran on a
    // thread without the mark.
    queue.addOperation(BlockOperation::create([&] {
        restartedOnFirstWorker = onFirstWorker;
        journal.add("restarted");
    }));

    ASSERT_TRUE(eventually("restarted"));
    // The old worker still uses the local gate, so the test must not end before it is through.
    ASSERT_TRUE(eventually("running finished"));
    EXPECT_FALSE(journal.has("pending"));
    EXPECT_FALSE(restartedOnFirstWorker);
}

TEST_F(OperationQueueTest, StopFromACompletionDoesNotWaitForItsOwnWorker) {
    ASSERT_TRUE(queue.setWorkerCount(1));
    queue.start();
    auto operation = noting("work");
    operation->setCompletion([this](const std::shared_ptr<Operation>&) {
        // This runs on the queue's own worker. If stop() waited for that thread to end, it would
        // be waiting for itself.
        queue.stop();
        journal.add("stopped");
    });
    queue.addOperation(operation);

    ASSERT_TRUE(eventually("stopped"));
    // A new count is accepted again, which shows that the stop took effect although it came from a
    // worker.
    EXPECT_TRUE(queue.setWorkerCount(2));
}

TEST(OperationQueueLifetimeTest, AWorkerOutlivingItsQueueFinishesSafely) {
    auto clock = std::make_shared<ManualClock>();
    auto queue = std::make_unique<OperationQueue>(clock);
    ASSERT_TRUE(queue->setWorkerCount(1));
    queue->start();

    Gate gate;
    std::atomic<bool> entered{false};
    std::atomic<bool> completed{false};
    auto operation = BlockOperation::create([&] {
        entered = true;
        gate.wait();
    });
    operation->setCompletion([&](const std::shared_ptr<Operation>&) { completed = true; });
    std::weak_ptr<Operation> watched = operation;
    queue->addOperation(operation);
    // Gives up the test's own reference. From here on the weak pointer expires as soon as the
    // queue and its worker have let go of the operation.
    operation.reset();
    ASSERT_TRUE(testsupport::waitFor([&] {
        clock->advance(std::chrono::milliseconds(500));
        return entered.load();
    }));

    // The block is still held at the gate, so the queue is destroyed while its worker is busy.
    queue.reset();
    gate.open();

    // The worker completes the operation, lets go of it and then finds its
    // queue gone; the sanitizers watch what it touches on the way.
    EXPECT_TRUE(testsupport::waitFor([&] { return completed && watched.expired(); }));
}

TEST(OperationTest, AnEmptyBlockStillCompletesButACancelledOperationDoesNothing) {
    int completions = 0;
    auto empty = BlockOperation::create(BlockOperation::Block());
    empty->setCompletionCallback([&](const std::shared_ptr<Operation>&) { ++completions; });
    // Runs on the calling thread, which is why a plain int is enough for the count.
    empty->execute();
    EXPECT_EQ(completions, 1);

    bool worked = false;
    auto cancelled = BlockOperation::create([&] { worked = true; });
    cancelled->setCompletionCallback([&](const std::shared_ptr<Operation>&) { ++completions; });
    cancelled->cancel();
    cancelled->execute();
    EXPECT_FALSE(worked);
    // Still 1 from the empty block: the cancelled operation skipped its completion along with its
    // work.
    EXPECT_EQ(completions, 1);
}

}  // namespace
