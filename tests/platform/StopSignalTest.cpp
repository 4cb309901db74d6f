#include "platform/StopSignal.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <csignal>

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

}  // namespace
