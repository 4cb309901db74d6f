/*
 * Exercises the hand-off of a launch argument from a second instance to the running one through a
 * file in the runtime folder. The tests write and take segments directly, put damaged or foreign
 * things at the segment's name and at the name used while reading, and run two hand-offs at once
 * from threads. They share the real runtime path, so each one ends by checking or relying on the
 * segment being gone.
 */
#include "app/LaunchArgumentSegment.h"
#include "platform/KnownFolders.h"
#include "servicelink/PipeClientLogger.h"
#include "toolkit/LogRoute.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::string segmentPath() {
    return platform::KnownFolders::runtime(true) + "/" + LaunchArgumentSegment::SegmentName;
}

// stat follows links, so a link whose target is missing counts as no segment.
bool segmentExists() {
    struct stat info {};
    return ::stat(segmentPath().c_str(), &info) == 0;
}

// Static storage lets the log sink, a lambda without captures, reach the lines. They outlive a
// loop pass, so they must be cleared before each use.
std::vector<std::string>& segmentLogLines() {
    static std::vector<std::string> lines;
    return lines;
}

TEST(LaunchArgumentSegmentTest, TheArgumentIsTakenOnceAndTheSegmentGoes) {
    ASSERT_TRUE(LaunchArgumentSegment::write("forcesync"));
    struct stat info {};
    ASSERT_EQ(0, ::stat(segmentPath().c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777u);
    // The file has the full segment size even for the nine bytes of "forcesync"; the reader can
    // therefore tell a cut-off segment by its size.
    EXPECT_EQ(LaunchArgumentSegment::SegmentSize, static_cast<std::size_t>(info.st_size));

    // A segment left over is replaced by the next hand-off.
    ASSERT_TRUE(LaunchArgumentSegment::write("firmware"));
    EXPECT_EQ("firmware", LaunchArgumentSegment::take());
    EXPECT_FALSE(segmentExists());
    // A second take finds nothing and gives the same empty text as an empty argument, so the
    // result alone does not tell the two apart.
    EXPECT_EQ("", LaunchArgumentSegment::take());

    ASSERT_TRUE(LaunchArgumentSegment::write(""));
    EXPECT_EQ("", LaunchArgumentSegment::take());
    // An argument 17 bytes shorter than the segment must still come back whole.
    const std::string longest(LaunchArgumentSegment::SegmentSize - 17, 'x');
    ASSERT_TRUE(LaunchArgumentSegment::write(longest));
    EXPECT_EQ(longest, LaunchArgumentSegment::take());
}

TEST(LaunchArgumentSegmentTest, AnArgumentTooLargeForTheSegmentLeavesNoSegment) {
    EXPECT_FALSE(LaunchArgumentSegment::write(std::string(600, 'x')));
    EXPECT_FALSE(segmentExists());
    EXPECT_EQ("", LaunchArgumentSegment::take());
}

// A second instance killed while it made its segment, or anything else in
// its place, is refused at once and logged; the next hand-off works.
TEST(LaunchArgumentSegmentTest, AnUnfinishedOrForeignSegmentIsRefusedWithoutWaiting) {
    // Four cases have the wrong size; the zero-filled one has the right size, so a size check
    // alone would not refuse it. The four-byte case passes its length because its text holds 0
    // bytes, at which a plain literal would be cut.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", std::string()},
        {"zero-filled", std::string(LaunchArgumentSegment::SegmentSize, '\0')},
        {"four bytes", std::string("\x02\0\0\0", 4)},
        {"one byte short", std::string(LaunchArgumentSegment::SegmentSize - 1, 'x')},
        {"a megabyte", std::string(1 << 20, '\x02')},
    };
    for (const Case& test : cases) {
        // The temporary stream closes at the end of the statement, so all bytes are in the file
        // before take reads it.
        std::ofstream(segmentPath(), std::ios::binary) << test.bytes;
        segmentLogLines().clear();
        LogRoute::setSink([](const std::string& text, LogLevel) { segmentLogLines().push_back(text); });
        const std::string argument = LaunchArgumentSegment::take();
        PipeClientLogger::install();
        EXPECT_EQ("", argument) << test.name;
        EXPECT_FALSE(segmentExists()) << test.name;
        // This has to be a fatal check, since front() below is undefined on an empty list.
        ASSERT_EQ(1u, segmentLogLines().size()) << test.name;
        EXPECT_NE(std::string::npos, segmentLogLines().front().find("LaunchArgumentSegment::take: the segment is not a whole one"))
            << segmentLogLines().front();
    }
    // An ordinary open of a FIFO for reading blocks until a writer comes, and none does here, so a
    // reader that opened it that way would hang the test.
    ASSERT_EQ(0, ::mkfifo(segmentPath().c_str(), 0600));
    EXPECT_EQ("", LaunchArgumentSegment::take());
    EXPECT_FALSE(segmentExists());

    ASSERT_TRUE(LaunchArgumentSegment::write("firmware"));
    EXPECT_EQ("firmware", LaunchArgumentSegment::take());
}

// Whatever a crash or a hand left at the name a segment is moved to while it is
// read, the hand-off goes through; what a link there points to is kept.
TEST(LaunchArgumentSegmentTest, WhatStandsWhereTheSegmentIsReadDoesNotBlockTheHandOff) {
    namespace fs = std::filesystem;
    // The name a segment is moved to while it is read; each case puts its obstacle here.
    const fs::path claimed = segmentPath() + ".taken";
    const fs::path elsewhere = platform::KnownFolders::runtime(true) + "/elsewhere";
    struct Case {
        const char* name;
        std::function<void()> make;
    } const cases[] = {
        {"an empty folder", [&] { fs::create_directory(claimed); }},
        {"a folder with a file",
         [&] {
             fs::create_directory(claimed);
             std::ofstream(claimed / "file") << "x";
         }},
        {"folders in a folder", [&] { fs::create_directories(claimed / "a" / "b"); }},
        {"a file", [&] { std::ofstream(claimed) << "x"; }},
        {"a link to a folder",
         [&] {
             fs::create_directories(elsewhere);
             std::ofstream(elsewhere / "kept") << "x";
             fs::create_directory_symlink(elsewhere, claimed);
         }},
    };
    for (const Case& c : cases) {
        c.make();
        ASSERT_TRUE(LaunchArgumentSegment::write("forcesync")) << c.name;
        EXPECT_EQ("forcesync", LaunchArgumentSegment::take()) << c.name;
        EXPECT_FALSE(segmentExists()) << c.name;
        // symlink_status looks at the link itself, so even a dangling link left here would be
        // found. The name must be free again because the next case creates its own obstacle there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(claimed))) << c.name;
        ASSERT_TRUE(LaunchArgumentSegment::write("firmware")) << c.name;
        EXPECT_EQ("firmware", LaunchArgumentSegment::take()) << c.name;
    }
    // Clearing the link must remove the link alone and not descend into the folder behind it.
    EXPECT_TRUE(fs::exists(elsewhere / "kept"));
}

// The running instance as a test: the notices in a queue, each answered by
// taking the segment.
class RunningInstance {
public:
    // The callback holds a pointer to this object and runs on the thread handing off, so the
    // object must outlive those threads.
    std::function<bool()> notifier(int mode) {
        return [this, mode] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                notices_.push_back(mode);
            }
            noticed_.notify_all();
            return true;
        };
    }

    // Answers the notices until it has answered count of them. It waits a
    // moment for a second notice before it answers the first: two hand-offs
    // that did not wait their turn have both written by then.
    std::set<std::pair<int, std::string>> answer(std::size_t count) {
        // A set makes the result independent of which hand-off came first. The loop counts
        // distinct pairs, so a repeated pair would not bring it nearer to its end.
        std::set<std::pair<int, std::string>> taken;
        std::unique_lock<std::mutex> lock(mutex_);
        while (taken.size() < count) {
            // After 20 seconds without a notice the pairs taken so far are returned, and the
            // caller's comparison fails instead of the test hanging.
            if (!noticed_.wait_for(lock, std::chrono::seconds(20), [this] { return !notices_.empty(); }))
                break;
            if (taken.empty())
                noticed_.wait_for(lock, std::chrono::milliseconds(500), [this] { return notices_.size() > 1; });
            const int mode = notices_.front();
            notices_.pop_front();
            // The lock is dropped during take so that the other thread can queue its notice
            // meanwhile.
            lock.unlock();
            taken.emplace(mode, LaunchArgumentSegment::take());
            lock.lock();
        }
        return taken;
    }

private:
    std::mutex mutex_;
    std::condition_variable noticed_;
    std::deque<int> notices_;
};

// Modes 3 and 4 tie each notice to its argument: if the second write replaced the first, the pair
// (3, "first") would be missing.
TEST(LaunchArgumentSegmentTest, TwoHandOffsAtOnceKeepTheirOwnArguments) {
    RunningInstance running;
    const auto patience = std::chrono::seconds(20);
    std::thread first([&] { EXPECT_TRUE(LaunchArgumentSegment::handOff("first", running.notifier(3), patience)); });
    std::thread second([&] { EXPECT_TRUE(LaunchArgumentSegment::handOff("second", running.notifier(4), patience)); });
    const std::set<std::pair<int, std::string>> taken = running.answer(2);
    // Both threads are joined before running goes out of scope, as their notifiers still point to
    // it.
    first.join();
    second.join();
    const std::set<std::pair<int, std::string>> expected = {{3, "first"}, {4, "second"}};
    EXPECT_EQ(expected, taken);
    EXPECT_FALSE(segmentExists());
}

TEST(LaunchArgumentSegmentTest, AHandOffNobodyAnswersLeavesNoSegment) {
    // The notifier reports failure, so handOff must return false and remove the segment it wrote;
    // otherwise a later take would find a stale argument.
    EXPECT_FALSE(LaunchArgumentSegment::handOff("forcesync", [] { return false; }, std::chrono::milliseconds(100)));
    EXPECT_FALSE(segmentExists());
}

}  // namespace
