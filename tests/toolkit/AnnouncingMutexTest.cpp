/*
 * Pins down when an AnnouncingMutex runs the callbacks given to announce: at once while nobody
 * holds it, else after the outermost release, in the order they were made. The journal records
 * that order, and in the second test two gates fix how the threads interleave.
 */
#include "toolkit/AnnouncingMutex.h"

#include "tests/support/Gate.h"
#include "tests/support/Journal.h"
#include "tests/support/LockProbe.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lock = std::lock_guard<MV::AnnouncingMutex>;
using testsupport::Journal;

TEST(AnnouncingMutexTest, AnnouncementsWaitForTheOutermostReleaseAndRunInOrderWithTheMutexFree) {
    MV::AnnouncingMutex mutex;
    Journal journal;
    testsupport::LockProbe probe;
    bool answered = false;
    {
        Lock outer(mutex);
        {
            Lock inner(mutex);
            mutex.announce([&] {
                journal.add("first");
                answered = probe.answers([&] { Lock other(mutex); });
                // Made while the announcements are being made: it goes last.
                mutex.announce([&] { journal.add("third"); });
            });
        }
        mutex.announce([&] { journal.add("second"); });
        // The inner lock is already released here, so an empty journal shows that only the
        // outermost release counts.
        EXPECT_EQ(0u, journal.size());
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), journal.entries());

    // Without the mutex held, an announcement is made at once.
    mutex.announce([&] { journal.add("at once"); });
    EXPECT_EQ("at once", journal.entries().back());
}

TEST(AnnouncingMutexTest, AThreadMakingAnnouncementsMakesThoseOfOthersAfterItsOwn) {
    MV::AnnouncingMutex mutex;
    Journal journal;
    testsupport::Gate inside;
    testsupport::Gate release;
    std::thread::id madeOn;
    std::thread first([&] {
        mutex.announce([&] {
            journal.add("first");
            inside.open();
            EXPECT_TRUE(release.wait());
        });
    });
    // From here on the first thread stands inside its callback until release opens, so the
    // announcement below surely meets one still being made.
    ASSERT_TRUE(inside.wait());
    {
        Lock lock(mutex);
        mutex.announce([&] {
            journal.add("second");
            // Written on the first thread and read only after the join, so it needs no lock.
            madeOn = std::this_thread::get_id();
        });
    }
    // Released without waiting for the first thread's announcement to end.
    EXPECT_EQ((std::vector<std::string>{"first"}), journal.entries());
    release.open();
    // Taken before the join, since a joined thread object no longer has its thread's id.
    const std::thread::id firstId = first.get_id();
    first.join();
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), journal.entries());
    EXPECT_EQ(firstId, madeOn);
}

}  // namespace
