/*
 * Checks a named mutex built on a lock file: exclusion between threads and against a foreign
 * flock, time-outs, re-entry and release on destruction. Holds belong to the thread and not to the
 * object, so the tests probe from a second thread; a try on the owning thread would simply
 * succeed.
 */
#include "platform/KnownFolders.h"
#include "platform/NamedMutex.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using platform::NamedMutex;

namespace {

// Whether another thread could take the mutex right now.
bool freeForAnotherThread(const std::string& name) {
    // A successful probe leaves nothing held, since the destructor of the local mutex releases it
    // before the thread ends.
    return std::async(std::launch::async, [&name] {
               NamedMutex other(name);
               return other.tryLock();
           }).get();
}

}  // namespace

TEST(NamedMutexTest, LockFileIsPrivateAndNamedSafely) {
    NamedMutex mutex("Local\\tavrino/conf_mut");
    ASSERT_TRUE(mutex.tryLock());
    // Backslash and slash both become underscores, so the name cannot lead into another folder.
    EXPECT_EQ(mutex.path(), platform::KnownFolders::runtime() + "/Local_tavrino_conf_mut.lock");
    struct stat info {};
    ASSERT_EQ(::stat(mutex.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(NamedMutexTest, ExcludesOtherThreadsUntilUnlocked) {
    NamedMutex mutex("tavrino_conf_mut");
    ASSERT_TRUE(mutex.lock(std::chrono::seconds(5)));
    EXPECT_FALSE(freeForAnotherThread("tavrino_conf_mut"));
    EXPECT_TRUE(freeForAnotherThread("other_mutex"));

    auto waiter = std::async(std::launch::async, [] {
        NamedMutex other("tavrino_conf_mut");
        return other.lock(std::chrono::seconds(30));
    });
    // The waiter may reach its lock before or after this; it succeeds either way.
    mutex.unlock();
    EXPECT_TRUE(waiter.get());
}

TEST(NamedMutexTest, LockTimesOutWhileHeld) {
    NamedMutex mutex("single");
    ASSERT_TRUE(mutex.tryLock());
    bool taken = std::async(std::launch::async, [] {
                     NamedMutex other("single");
                     // Another object on another thread, as the holder itself would get in at
                     // once.
                     return other.lock(std::chrono::milliseconds(50));
                 }).get();
    EXPECT_FALSE(taken);
}

TEST(NamedMutexTest, OwningThreadMayReenterAndMustUnlockAsOften) {
    NamedMutex first("reentrant");
    NamedMutex second("reentrant");
    ASSERT_TRUE(first.tryLock());
    ASSERT_TRUE(second.lock(std::chrono::milliseconds(0)));
    ASSERT_TRUE(first.tryLock());
    // Three holds were taken through two objects. These two unlocks leave one, so the mutex is
    // still taken until the third.
    first.unlock();
    second.unlock();
    EXPECT_FALSE(freeForAnotherThread("reentrant"));
    first.unlock();
    EXPECT_TRUE(freeForAnotherThread("reentrant"));
    // Unlocking more often than locked changes nothing.
    first.unlock();
    EXPECT_TRUE(freeForAnotherThread("reentrant"));
}

TEST(NamedMutexTest, DestructorReleasesEveryHold) {
    {
        // Two holds and no unlock: the destructor must give back both.
        NamedMutex mutex("scoped");
        ASSERT_TRUE(mutex.tryLock());
        ASSERT_TRUE(mutex.tryLock());
    }
    EXPECT_TRUE(freeForAnotherThread("scoped"));
}

TEST(NamedMutexTest, ALockHeldByAnotherProcessIsRespected) {
    NamedMutex mutex("shared_with_peer");
    // The open below creates the lock file but not its folder, so the folder has to exist first.
    ASSERT_TRUE(platform::KnownFolders::createFolder(platform::KnownFolders::runtime()));
    // A descriptor of its own stands for the other process: flock sees no difference.
    int fd = ::open(mutex.path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(mutex.tryLock());

    // Closing the only descriptor of that open file ends its flock, which lets the waiter in well
    // before its 30 seconds are over.
    auto waiter = std::async(std::launch::async, [&mutex] { return mutex.lock(std::chrono::seconds(30)); });
    ::close(fd);
    EXPECT_TRUE(waiter.get());
    mutex.unlock();
}
