#include "platform/StopSignal.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

// Holds a signal back from this thread while it lives, as a thread busy
// elsewhere leaves a signal the process was given waiting.
class HeldSignal {
public:
    explicit HeldSignal(int signal) {
        sigemptyset(&set_);
        sigaddset(&set_, signal);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    }
    ~HeldSignal() { release(); }
    HeldSignal(const HeldSignal&) = delete;
    HeldSignal& operator=(const HeldSignal&) = delete;

    void release() {
        if (held_)
            pthread_sigmask(SIG_UNBLOCK, &set_, nullptr);
        held_ = false;
    }

private:
    sigset_t set_;
    bool held_ = true;
};

TEST(StopSignalTest, AStopIsPendingFromItsArrivalUntilItIsTaken) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        platform::StopSignal stop;
        ASSERT_GE(stop.descriptor(), 0);
        EXPECT_FALSE(stop.pending()) << signal;

        HeldSignal held(signal);
        ASSERT_EQ(0, pthread_kill(pthread_self(), signal));
        // Come, but no handler has run: the descriptor is still empty.
        EXPECT_TRUE(stop.pending()) << signal;

        held.release();
        EXPECT_TRUE(stop.pending()) << signal;
        EXPECT_TRUE(stop.take()) << signal;
        EXPECT_FALSE(stop.pending()) << signal;
        EXPECT_FALSE(stop.take()) << signal;
    }
}

TEST(StopSignalTest, AStopThatAnotherThreadTakesWhileItIsLookedForIsFound) {
#if defined(MOVARO_THREAD_SANITIZER)
    // ThreadSanitizer takes the signal itself and runs the handler later, at
    // a point of its choosing: the signal is then nowhere to be seen.
    GTEST_SKIP() << "signal handlers are deferred under ThreadSanitizer";
#endif
    platform::StopSignal stop;
    ASSERT_GE(stop.descriptor(), 0);
    // Every thread this test starts holds the signal back, as this one does,
    // until it lets it in just as this one looks.
    HeldSignal held(SIGTERM);
    int missed = 0;
    for (int trial = 0; trial < 500; ++trial) {
        ASSERT_EQ(0, ::kill(::getpid(), SIGTERM));
        std::atomic<bool> go{false};
        std::thread taker([&go] {
            while (!go.load())
                std::this_thread::yield();
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGTERM);
            pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        });
        go = true;
        missed += stop.pending() ? 0 : 1;
        taker.join();
        ASSERT_TRUE(stop.take()) << trial;
    }
    EXPECT_EQ(0, missed);
}

}  // namespace
