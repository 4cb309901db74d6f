/*
 * Posts jobs to a SimpleRunLoop and watches from the test's thread what its own thread does with
 * them. A loop takes posts before it is started, runs them in order through its handler, tells the
 * handler when the queue has run dry, and after a stop takes neither posts nor another start.
 * Gates hold a job in place while the test stops or destroys the loop around it. Weak pointers and
 * the final count of a handler show when jobs and handlers are really gone.
 */
#include "toolkit/RunLoop.h"
#include "toolkit/RunLoopHandler.h"
#include "toolkit/SimpleRunLoop.h"

#include "tests/support/Gate.h"
#include "tests/support/Journal.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::Gate;
using testsupport::Journal;
using Job = std::function<void()>;

// Runs jobs and counts the idle calls, noting one that comes while a job runs.
class CountingHandler : public MV::RunLoopHandler<Job> {
public:
    CountingHandler() = default;
    // Leaves its final count behind, for a look after the thread has ended.
    explicit CountingHandler(std::atomic<int>* finalIdleCalls) : finalIdleCalls_(finalIdleCalls) {}
    // Runs when the last owner lets go, which may be the loop's thread, so the target must outlive
    // that thread's use of the handler.
    ~CountingHandler() override {
        if (finalIdleCalls_)
            *finalIdleCalls_ = idleCalls.load();
    }

    void handle(const Job& job) override {
        // Set for the whole length of the job so that onIdle() can tell whether it was called in
        // the middle of one.
        running = true;
        job();
        running = false;
    }
    void onIdle() override {
        if (running)
            idleDuringJob = true;
        // Counted last: a test that has seen the new count can rely on the flag above being up to
        // date.
        ++idleCalls;
    }

    std::atomic<bool> running{false};
    std::atomic<bool> idleDuringJob{false};
    std::atomic<int> idleCalls{0};

private:
    std::atomic<int>* finalIdleCalls_ = nullptr;
};

TEST(RunLoopTest, JobsPostedBeforeStartRunInOrderOnceStarted) {
    Journal journal;
    MV::SimpleRunLoop loop;
    for (const char* name : {"A", "B", "C"})
        ASSERT_TRUE(loop.post([&journal, name] { journal.add(name); }));

    ASSERT_TRUE(loop.start(std::make_shared<MV::SimpleRunLoopHandler>()));
    ASSERT_TRUE(testsupport::waitFor([&] { return journal.size() == 3; }));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(RunLoopTest, StartRefusesAnEmptyHandlerAndASecondStart) {
    MV::SimpleRunLoop loop;
    // A refused empty handler does not use up the start, as the next one still succeeds.
    EXPECT_FALSE(loop.start(nullptr));

    auto first = std::make_shared<CountingHandler>();
    auto second = std::make_shared<CountingHandler>();
    EXPECT_TRUE(loop.start(first));
    EXPECT_FALSE(loop.start(second));

    std::atomic<bool> ran{false};
    loop.post([&] { ran = true; });
    ASSERT_TRUE(testsupport::waitFor([&] { return ran.load(); }));
    // Only the first handler's thread exists: the second never idles either.
    EXPECT_EQ(second->idleCalls, 0);
    loop.stop();
    // A stop is final: the loop cannot be started again, not even with a handler it has never
    // used.
    EXPECT_FALSE(loop.start(second));
}

TEST(RunLoopTest, StopDestroysPendingJobsUnrunAndRefusesPosts) {
    Journal journal;
    Gate gate;
    MV::SimpleRunLoop loop;
    ASSERT_TRUE(loop.start(std::make_shared<MV::SimpleRunLoopHandler>()));
    std::atomic<bool> finished{false};
    loop.post([&] {
        journal.add("running");
        gate.wait();
        finished = true;
    });
    auto token = std::make_shared<int>(0);
    // The token is copied into the pending job and then released here, which leaves the job as its
    // only owner. Its expiry therefore proves that the job was destroyed and not merely skipped.
    std::weak_ptr<int> watched = token;
    loop.post([&journal, token] { journal.add("pending"); });
    token.reset();
    // Without this wait the stop could come before the first job had begun and drop it as well.
    ASSERT_TRUE(testsupport::waitFor([&] { return journal.size() == 1; }));

    loop.stop();
    // Destroyed at stop, while the running job still holds the thread.
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(loop.post([&] { journal.add("late"); }));
    gate.open();
    // The job uses the local gate and flag, so it has to be through before they go out of scope.
    ASSERT_TRUE(testsupport::waitFor([&] { return finished.load(); }));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"running"}));
}

TEST(RunLoopTest, AJobPostedFromTheLoopRunsRightAfterIt) {
    Journal journal;
    // There is no start() here: a loop made this way already runs its jobs.
    auto loop = MV::SimpleRunLoop::create();
    MV::SimpleRunLoop* raw = loop.get();
    loop->post([&journal, raw] {
        // Posted before "first" is noted, so a loop that ran it on the spot would turn the order
        // round.
        raw->post([&journal] { journal.add("second"); });
        journal.add("first");
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return journal.size() == 2; }));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"first", "second"}));
}

TEST(RunLoopTest, DestroyingTheLoopDuringALongJobReturnsAndTheThreadEndsAfterIt) {
    Gate gate;
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    auto handler = std::make_shared<MV::SimpleRunLoopHandler>();
    std::weak_ptr<MV::SimpleRunLoopHandler> watched = handler;
    auto loop = std::make_unique<MV::SimpleRunLoop>();
    ASSERT_TRUE(loop->start(handler));
    handler.reset();
    loop->post([&] {
        entered = true;
        gate.wait();
        finished = true;
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return entered.load(); }));

    // The gate is still closed. If the destructor waited for the job, this line would not return
    // and the gate would never be opened.
    loop.reset();
    gate.open();

    // The handler goes with the thread's last reference, when it ends.
    EXPECT_TRUE(testsupport::waitFor([&] { return watched.expired(); }));
    EXPECT_TRUE(finished);
}

// The loop tells itself idle only once the handler heard that its queue ran
// dry: not while a job runs or waits, nor between the jobs of a burst.
TEST(RunLoopTest, OnIdleComesBeforeTheFirstJobAndAfterEachBurstButNeverDuringAJobOrAfterStop) {
    // No count can be negative, so -1 means that the handler has not been destroyed yet.
    std::atomic<int> finalIdleCalls{-1};
    auto handler = std::make_shared<CountingHandler>(&finalIdleCalls);
    MV::SimpleRunLoop loop;
    EXPECT_FALSE(loop.isIdle());
    ASSERT_TRUE(loop.start(handler));
    ASSERT_TRUE(testsupport::waitFor([&] { return handler->idleCalls == 1; }));
    EXPECT_TRUE(loop.isIdle());

    Gate gate;
    std::atomic<int> done{0};
    loop.post([&] {
        gate.wait();
        ++done;
    });
    // The loop stops being idle with the post itself, whether or not its thread has picked the job
    // up.
    EXPECT_FALSE(loop.isIdle());
    // Both are posted while the first job is held, so all three form one burst and add a single
    // idle call, from 1 to 2.
    loop.post([&] { ++done; });
    loop.post([&] {
        ++done;
        // Nothing is queued behind this job any more, but the loop is not idle until the job has
        // returned.
        EXPECT_FALSE(loop.isIdle());
    });
    gate.open();
    ASSERT_TRUE(testsupport::waitFor([&] { return done == 3 && handler->idleCalls == 2; }));
    EXPECT_TRUE(loop.isIdle());

    EXPECT_FALSE(handler->idleDuringJob);

    loop.stop();
    handler.reset();
    ASSERT_TRUE(testsupport::waitFor([&] { return finalIdleCalls != -1; }));
    // Still 2 after the handler is gone, so the stop brought no further idle call.
    EXPECT_EQ(finalIdleCalls, 2);
}

TEST(RunLoopTest, TheProcessWideLoopRunsJobs) {
    const auto& loop = MV::SimpleRunLoop::processWide();
    ASSERT_TRUE(loop);
    // Repeated calls hand out the same loop, so jobs from different callers share one queue.
    EXPECT_EQ(loop, MV::SimpleRunLoop::processWide());
    std::atomic<bool> ran{false};
    ASSERT_TRUE(loop->post([&] { ran = true; }));
    EXPECT_TRUE(testsupport::waitFor([&] { return ran.load(); }));
}

}  // namespace
