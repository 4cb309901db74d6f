/*
 * Checks which folder a FileSystemObserver watches, that changes there reach its delegate, and
 * that it stays silent once stopped or when the folder is missing. Reports may come some time
 * after the change, so the tests poll the delegate's counter with waitFor instead of reading it
 * straight away.
 */
#include "toolkit/FileSystemObserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

struct CountingDelegate : MovaroWinToolkit::FileSystemObserverDelegate {
    // Atomic, so that the test may poll while a callback writes from another thread.
    std::atomic<int> changes{0};
    std::atomic<MovaroWinToolkit::FileSystemObserver*> seen{nullptr};
    void onFileSystemChanged(MovaroWinToolkit::FileSystemObserver* observer) override {
        // Stored before the count goes up: a test that sees the new count also sees the observer.
        seen = observer;
        ++changes;
    }
};

class FileSystemObserverTest : public testing::Test {
protected:
    // Set while the fixture is built, which GoogleTest does after OnTestStart, so the test's root
    // is already there.
    std::string folder = testsupport::rootPath("watched");
    void SetUp() override { std::filesystem::create_directories(folder); }
};

TEST_F(FileSystemObserverTest, WatchesTheFolderOfAFile) {
    CountingDelegate delegate;
    // config.xml does not exist at this point; its folder does, and the path loses only its last
    // part.
    MovaroWinToolkit::FileSystemObserver observer(folder + "/config.xml", &delegate);
    EXPECT_EQ(observer.getFolder(), folder);
    MovaroWinToolkit::FileSystemObserver onFolder(folder, &delegate);
    EXPECT_EQ(onFolder.getFolder(), folder);
}

TEST_F(FileSystemObserverTest, ReportsWritesAndRenamesIntoTheFolder) {
    // Declared before the observer, so it is destroyed after it and outlives its callbacks.
    CountingDelegate delegate;
    MovaroWinToolkit::FileSystemObserver observer(folder + "/config.xml", &delegate);
    observer.start();
    ASSERT_TRUE(observer.isRunning());

    testsupport::writeFile(folder + "/config.xml", "first");
    ASSERT_TRUE(testsupport::waitFor([&] { return delegate.changes > 0; }));
    EXPECT_EQ(delegate.seen, &observer);

    int before = delegate.changes;
    // Written outside the watched folder, so that only the rename touches it.
    testsupport::writeFile(testsupport::rootPath("elsewhere.tmp"), "second");
    std::filesystem::rename(testsupport::rootPath("elsewhere.tmp"), folder + "/config.xml");
    EXPECT_TRUE(testsupport::waitFor([&] { return delegate.changes > before; }));
}

TEST_F(FileSystemObserverTest, AfterStopTheDelegateHearsOfNoChange) {
    CountingDelegate delegate;
    {
        MovaroWinToolkit::FileSystemObserver observer(folder + "/config.xml", &delegate);
        observer.start();
        ASSERT_TRUE(observer.isRunning());
        observer.stop();
        EXPECT_FALSE(observer.isRunning());
        testsupport::writeFile(folder + "/config.xml", "after the stop");
    }
    // Read after the block, when the observer's destructor has run too.
    EXPECT_EQ(delegate.changes, 0);
}

TEST_F(FileSystemObserverTest, AMissingFolderLeavesItStopped) {
    CountingDelegate delegate;
    // None of the parent folders exist. start must return without throwing, and isRunning alone
    // tells that nothing is watched.
    MovaroWinToolkit::FileSystemObserver observer(testsupport::rootPath("missing/folder/file.xml"), &delegate);
    observer.start();
    EXPECT_FALSE(observer.isRunning());
}

}  // namespace
