#include "tests/support/ScratchBytes.h"
#include "tests/support/TestSupport.h"

#include "music/audio/ScratchSpace.h"
#include "music/audio/SpillingBuffer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kChunk = 16 * 1024;
constexpr size_t kMemory = 64 * 1024;
constexpr uint64_t kSpace = 256 * 1024;

std::string folderFor(const std::string& name) {
    const std::string folder = testsupport::rootPath("Cache/" + name);
    std::filesystem::create_directories(folder);
    return folder;
}

// One buffer's producer and reader, moved a step at a time by the test: the
// producer pushes chunks of a pattern that repeats only every 251 bytes
// whenever the buffer is not full, the reader takes what it asks for.
struct Stream {
    Stream(size_t memory, const std::string& folder, std::shared_ptr<Music::ScratchSpace> space, uint64_t total)
        : buffer(memory, folder, std::move(space)), total(total) {}

    // Pushes up to count chunks: how many it pushed.
    size_t produce(size_t count) {
        size_t pushed = 0;
        for (; pushed < count && produced < total && !buffer.full(); ++pushed) {
            std::vector<char> chunk(static_cast<size_t>(std::min<uint64_t>(kChunk, total - produced)));
            for (char& byte : chunk)
                byte = static_cast<char>(produced++ % 251);
            buffer.push(std::move(chunk));
        }
        return pushed;
    }
    // Takes up to size bytes and checks their order: how many it took.
    size_t consume(size_t size) {
        std::vector<char> bytes(size);
        const long count = buffer.empty() ? 0 : buffer.take(bytes.data(), size);
        EXPECT_GE(count, 0);
        for (long i = 0; i < count; ++i) {
            if (bytes[static_cast<size_t>(i)] != static_cast<char>(read % 251)) {
                ADD_FAILURE() << "byte " << read << " out of order";
                return 0;
            }
            ++read;
        }
        return count > 0 ? static_cast<size_t>(count) : 0;
    }
    bool done() const { return read == total; }

    Music::SpillingBuffer buffer;
    const uint64_t total;
    uint64_t produced = 0;
    uint64_t read = 0;
};

// Whatever the speeds of its producer and reader, a buffer holds at most its
// memory (and two chunks) and what the space grants on disk, and its reader
// gets every byte in order: also a producer far ahead of a reader that has
// started, which used to write the file on without end.
TEST(SpillingBufferTest, HoldsWithinItsBoundsWhateverTheSpeeds) {
    struct Case {
        const char* name;
        size_t chunksPushedPerRound;
        size_t bytesTakenPerRound;
        size_t roundsBeforeTheReader;
    } cases[] = {
        {"producer four times the reader", 4, kChunk, 0},
        {"producer far ahead of a reader in small reads", 16, 1000, 0},
        {"reader late, then slower", 8, kChunk / 2, 40},
        {"reader that starts once the producer waits", 8, kChunk, 1000},
        {"same speed", 1, kChunk, 0},
        {"reader four times the producer", 1, 4 * kChunk, 0},
    };
    for (const Case& c : cases) {
        const std::string folder = folderFor(c.name);
        const auto space = std::make_shared<Music::ScratchSpace>(kSpace, 0);
        Stream stream(kMemory, folder, space, 2 * 1024 * 1024 + 100);
        uint64_t mostOnDisk = 0;
        size_t mostInMemory = 0;
        for (size_t round = 0; !stream.done() && round < 100000; ++round) {
            stream.produce(c.chunksPushedPerRound);
            mostOnDisk = std::max(mostOnDisk, testsupport::scratchBytesOnDisk(folder));
            mostInMemory = std::max(mostInMemory, stream.buffer.inMemory());
            if (round >= c.roundsBeforeTheReader)
                stream.consume(c.bytesTakenPerRound);
        }
        EXPECT_TRUE(stream.done()) << c.name << ": " << stream.read << " bytes read";
        EXPECT_LE(mostOnDisk, kSpace) << c.name;
        EXPECT_LE(space->peak(), kSpace) << c.name;
        EXPECT_LE(mostInMemory, kMemory + 2 * kChunk) << c.name;
        EXPECT_EQ(space->held(), 0u) << c.name;
        EXPECT_EQ(testsupport::scratchBytesOnDisk(folder), 0u) << c.name;
    }
}

// Buffers that share a space hold its bound together: the running stream's
// reader takes slowly while the streams ahead, whose readers have not
// started, fill what they may. Each still holds its memory, so the running
// reader is never starved, and the streams ahead are read in their turn.
TEST(SpillingBufferTest, BuffersThatShareASpaceHoldItsBoundTogether) {
    const std::string folder = folderFor("shared");
    const auto space = std::make_shared<Music::ScratchSpace>(kSpace, 0);
    std::vector<std::unique_ptr<Stream>> streams;
    for (int i = 0; i < 4; ++i)
        streams.push_back(std::make_unique<Stream>(kMemory, folder, space, 1024 * 1024 + 7));
    uint64_t mostOnDisk = 0;
    size_t running = 0;
    for (size_t round = 0; running < streams.size() && round < 100000; ++round) {
        for (const auto& stream : streams)
            stream->produce(4);
        mostOnDisk = std::max(mostOnDisk, testsupport::scratchBytesOnDisk(folder));
        streams[running]->consume(kChunk);
        if (streams[running]->done())
            ++running;
    }
    EXPECT_EQ(running, streams.size());
    EXPECT_LE(mostOnDisk, kSpace);
    EXPECT_LE(space->peak(), kSpace);
    EXPECT_GT(space->peak(), kSpace - kChunk);
    EXPECT_EQ(space->held(), 0u);
}

// The most a file of this process may grow to, for a while: a write past it
// fails as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    struct rlimit saved_ {};
    void (*previous_)(int) = SIG_DFL;
};

// A disk that fills part-way through a spill (a write cut short), or that
// has less free than the margin the space keeps: the buffer holds the rest
// in memory, waits for its reader, and the reader gets every byte in order.
TEST(SpillingBufferTest, ADiskThatFillsOrRunsShortKeepsTheBytesInOrder) {
    struct Case {
        const char* name;
        rlim_t fileLimit;
        uint64_t margin;
        bool spills;
    } cases[] = {
        {"disk fills part-way", 3 * kChunk + 1000, 0, true},
        {"free space under the margin", RLIM_INFINITY, uint64_t(1) << 62, false},
    };
    for (const Case& c : cases) {
        const std::string folder = folderFor(c.name);
        const auto space = std::make_shared<Music::ScratchSpace>(kSpace, c.margin);
        Stream stream(kMemory, folder, space, 1024 * 1024 + 3);
        FileSizeLimit limit(c.fileLimit);
        for (size_t round = 0; !stream.done() && round < 100000; ++round) {
            stream.produce(8);
            EXPECT_LE(stream.buffer.inMemory(), kMemory + 2 * kChunk) << c.name;
            // The reader starts once the producer has to wait.
            if (round >= 20)
                stream.consume(kChunk);
        }
        EXPECT_TRUE(stream.done()) << c.name << ": " << stream.read << " bytes read";
        EXPECT_EQ(space->peak() > 0, c.spills) << c.name;
    }
}

}  // namespace
