#include "tests/music/audio/FakePCMStream.h"
#include "tests/support/TestSupport.h"

#include "music/audio/ReadAheadStream.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

// Bytes that repeat only every 251, so that a chunk out of place shows.
std::string patternOf(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

std::string readAll(Music::ReadAheadStream& stream) {
    std::string bytes;
    char buffer[50000];
    int count;
    while ((count = stream.read(buffer, sizeof(buffer))) > 0)
        bytes.append(buffer, static_cast<size_t>(count));
    EXPECT_EQ(count, 0);
    return bytes;
}

// Past its memory a read-ahead spills into a scratch file, so that its
// source is read to the end while nobody takes a byte; the reader then gets
// the source's bytes in their order, and the folder never shows the file.
// Without a folder to spill into, or past the room its scratch space
// grants, it pauses once full, as it does with memory alone.
TEST(ReadAheadStreamTest, SpillsPastItsMemoryAndGivesTheBytesBackInOrder) {
    const size_t memory = 256 * 1024;
    const std::string source = patternOf(1024 * 1024 + 1000);
    const std::string folder = testsupport::rootPath("Cache");
    std::filesystem::create_directories(folder);
    struct Case {
        const char* name;
        std::string folder;
        uint64_t space;
        bool readToTheEndAhead;
    } cases[] = {
        {"spilled", folder, source.size(), true},
        {"no folder", testsupport::rootPath("Missing"), source.size(), false},
        {"space too small", folder, memory, false},
    };
    for (const Case& c : cases) {
        const auto fake = std::make_shared<FakePCMStream>(source);
        std::mutex mutex;
        std::condition_variable stopped;
        std::optional<int> readsWhenStopped;
        std::optional<bool> folderEmptyWhenStopped;
        const auto stream = Music::ReadAheadStream::start(
            [fake](const Music::ReadAheadStream::CancellationFunction&) {
                return Music::ReadAheadStream::Source::fromValue(fake);
            },
            memory,
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                if (readsWhenStopped)
                    return;
                readsWhenStopped = fake->reads;
                folderEmptyWhenStopped = std::filesystem::is_empty(folder);
                stopped.notify_all();
            },
            {c.folder, std::make_shared<Music::ScratchSpace>(c.space, 0)});
        ASSERT_TRUE(stream) << c.name;
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(stopped.wait_for(lock, std::chrono::seconds(20), [&] { return bool(readsWhenStopped); }));
        }
        // Every read but the last one, which finds the end, fills a chunk.
        const int readsToTheEnd = static_cast<int>(source.size() / (64 * 1024)) + 2;
        EXPECT_EQ(*readsWhenStopped == readsToTheEnd, c.readToTheEndAhead) << c.name << " " << *readsWhenStopped;
        EXPECT_EQ(folderEmptyWhenStopped, true) << c.name;
        ASSERT_TRUE(stream->open()) << c.name;
        EXPECT_TRUE(readAll(*stream) == source) << c.name;
        stream->close();
    }
}

// Streams that share a scratch space hold its bound together, and none waits
// on another: the stream ahead, whose reader has not started, takes all the
// room, and the running stream still gives its reader every byte, through its
// memory alone; the stream ahead is read whole in its turn.
TEST(ReadAheadStreamTest, StreamsThatShareASpaceNeverWaitOnEachOther) {
    const size_t memory = 256 * 1024;
    const uint64_t room = 512 * 1024;
    const std::string source = patternOf(1024 * 1024 + 1000);
    const std::string folder = testsupport::rootPath("Cache");
    std::filesystem::create_directories(folder);
    const auto space = std::make_shared<Music::ScratchSpace>(room, 0);
    const auto start = [&](std::function<void()> idle) {
        return Music::ReadAheadStream::start(
            [source](const Music::ReadAheadStream::CancellationFunction&) {
                return Music::ReadAheadStream::Source::fromValue(std::make_shared<FakePCMStream>(source));
            },
            memory, std::move(idle), {folder, space});
    };

    std::mutex mutex;
    std::condition_variable changed;
    bool aheadPaused = false;
    const auto ahead = start([&] {
        std::lock_guard<std::mutex> lock(mutex);
        aheadPaused = true;
        changed.notify_all();
    });
    ASSERT_TRUE(ahead);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return aheadPaused; }));
    }
    EXPECT_EQ(space->held(), room);

    const auto running = start(nullptr);
    ASSERT_TRUE(running && running->open());
    EXPECT_TRUE(readAll(*running) == source);
    running->close();
    ASSERT_TRUE(ahead->open());
    EXPECT_TRUE(readAll(*ahead) == source);
    ahead->close();
    EXPECT_EQ(space->peak(), room);
    EXPECT_EQ(space->held(), 0u);
}

}  // namespace
