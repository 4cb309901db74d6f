/*
 * Checks what a caller may rely on after removing a listener. No further call reaches it, even
 * from a notification already under way, and a call still running on another thread has ended. The
 * listeners count their calls, and their callbacks remove listeners or block, so that each removal
 * meets a running notification.
 */
#include "music/library/ListenerSet.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

struct Listener {
    std::function<void(Listener*)> onCall;
    std::atomic<int> calls{0};

    void called() {
        ++calls;
        if (onCall)
            onCall(this);
    }
};

TEST(ListenerSetTest, RemovingDuringANotificationStopsFurtherCallsWithoutDeadlock) {
    Music::ListenerSet<Listener> set;
    Listener first;
    Listener second;
    set.add(&first);
    set.add(&second);
    // Whichever comes first removes both: itself from inside its own call,
    // the other from another thread while this notification runs.
    auto removeBoth = [&](Listener* self) {
        Listener* other = self == &first ? &second : &first;
        set.remove(self);
        // This thread is still inside a callback here, so the join would hang if remove waited for
        // the whole notification rather than for a call to the removed listener.
        std::thread remover([&] { set.remove(other); });
        remover.join();
    };
    first.onCall = removeBoth;
    second.onCall = removeBoth;

    set.notify([](Listener* listener) { listener->called(); });
    EXPECT_EQ(1, first.calls + second.calls);
    set.notify([](Listener* listener) { listener->called(); });
    EXPECT_EQ(1, first.calls + second.calls);
}

TEST(ListenerSetTest, RemoveWaitsForACallRunningOnAnotherThread) {
    Music::ListenerSet<Listener> set;
    Listener listener;
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    listener.onCall = [&](Listener*) {
        inside = true;
        ASSERT_TRUE(testsupport::waitFor([&] { return release.load(); }));
        finished = true;
    };
    set.add(&listener);
    std::thread notifier([&] { set.notify([](Listener* l) { l->called(); }); });
    ASSERT_TRUE(testsupport::waitFor([&] { return inside.load(); }));

    // Remove is to block this thread, so another one lets the callback go. The callback sets
    // finished last, which shows whether remove waited for its end.
    std::thread releaser([&] { release = true; });
    set.remove(&listener);
    EXPECT_TRUE(finished);
    releaser.join();
    notifier.join();
}

}  // namespace
