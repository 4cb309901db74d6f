/*
 * Exercises platform::PipeHandle as a message pipe over Unix sockets: what one write sends must
 * come back as one message, however many reads it takes. The first tests take a connected pair
 * from createPair and drive one or both ends; the later ones go through socketPath, a Listener and
 * connect, with a real socket file in the runtime folder. Calls that may block run on a second
 * thread, and the main thread ends them with data or a cancel and then joins. The last test forks
 * a server that runs as another user.
 */
#include "platform/KnownFolders.h"
#include "platform/PipeHandle.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

using platform::PipeHandle;

namespace {

const char* const kPipeName = "\\\\.\\pipe\\MovaroTavrino";

// The cycle of 23 letters does not fit the 4096-byte reads: 4096 % 23 is 2, so the second chunk
// starts with 'c' where the first starts with 'a'. Chunks that were swapped or repeated would
// therefore not compare equal.
std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i % 23);
    return text;
}

// The chunks must add up to size, and the last one is the read that answers Complete. 10000 bytes
// come as 4096 + 4096 + 1808; 4096 bytes fit one read with no empty read after it; an empty
// message still takes one read, of 0 bytes.
struct ChunkCase {
    std::size_t size;
    std::vector<std::size_t> chunks;  // the sizes read() hands out with 4096-byte reads
};

class PipeHandleChunkTest : public testing::TestWithParam<ChunkCase> {};

TEST_P(PipeHandleChunkTest, HandsOutAMessageInChunksWithMoreDataUntilTheLast) {
    std::unique_ptr<PipeHandle> writer, reader;
    ASSERT_TRUE(PipeHandle::createPair(writer, reader));
    const std::string message = pattern(GetParam().size);
    // Both messages are queued before the first read, so a read that ran past the end of the first
    // would find bytes of the second and return them.
    ASSERT_EQ(PipeHandle::Result::Complete, writer->write(message));
    ASSERT_EQ(PipeHandle::Result::Complete, writer->write("next"));

    std::vector<char> buffer(4096);
    std::string assembled;
    const std::vector<std::size_t>& expected = GetParam().chunks;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::size_t bytesRead = 0;
        PipeHandle::Result result = reader->read(buffer.data(), buffer.size(), bytesRead);
        // The result marks the end of a message because the byte count cannot: a full 4096-byte
        // buffer may be a middle chunk or a whole message.
        EXPECT_EQ(i + 1 == expected.size() ? PipeHandle::Result::Complete : PipeHandle::Result::MoreData, result)
            << "chunk " << i;
        EXPECT_EQ(expected[i], bytesRead) << "chunk " << i;
        assembled.append(buffer.data(), bytesRead);
    }
    EXPECT_EQ(message, assembled);

    std::size_t bytesRead = 0;
    EXPECT_EQ(PipeHandle::Result::Complete, reader->read(buffer.data(), buffer.size(), bytesRead));
    EXPECT_EQ("next", std::string(buffer.data(), bytesRead)) << "the following message keeps its boundary";
}

INSTANTIATE_TEST_SUITE_P(Sizes, PipeHandleChunkTest,
                         testing::Values(ChunkCase{0, {0}}, ChunkCase{4096, {4096}},
                                         ChunkCase{10000, {4096, 4096, 1808}}));

TEST(PipeHandleTest, MessageLargerThanADatagramArrivesWhole) {
    std::unique_ptr<PipeHandle> writer, reader;
    ASSERT_TRUE(PipeHandle::createPair(writer, reader));
    // 1048579 bytes, which is 256 full reads and a last one of 3 bytes.
    const std::string message = pattern(1024 * 1024 + 3);

    std::string assembled;
    std::thread readerThread([&] {
        std::vector<char> buffer(4096);
        for (;;) {
            std::size_t bytesRead = 0;
            PipeHandle::Result result = reader->read(buffer.data(), buffer.size(), bytesRead);
            assembled.append(buffer.data(), bytesRead);
            if (result != PipeHandle::Result::MoreData)
                break;
        }
    });
    // EXPECT and not ASSERT: returning from the test here would destroy a thread that was not
    // joined, and that ends the process.
    EXPECT_EQ(PipeHandle::Result::Complete, writer->write(message));
    readerThread.join();
    EXPECT_EQ(message, assembled);
}

TEST(PipeHandleTest, ReadFailsWhenThePeerCloses) {
    std::unique_ptr<PipeHandle> first, second;
    ASSERT_TRUE(PipeHandle::createPair(first, second));
    // Closing one end must fail both directions on the other, and reading on the closed end
    // itself, rather than leave a caller waiting.
    first->close();
    EXPECT_FALSE(first->isOpen());
    char buffer[16];
    std::size_t bytesRead = 0;
    EXPECT_EQ(PipeHandle::Result::Failed, second->read(buffer, sizeof(buffer), bytesRead));
    EXPECT_EQ(PipeHandle::Result::Failed, second->write("x"));
    EXPECT_EQ(PipeHandle::Result::Failed, first->read(buffer, sizeof(buffer), bytesRead));
}

TEST(PipeHandleTest, CancelWakesAPendingReadAndStaysInForce) {
    std::unique_ptr<PipeHandle> first, second;
    ASSERT_TRUE(PipeHandle::createPair(first, second));
    std::atomic<int> result{-1};
    std::thread readerThread([&] {
        char buffer[16];
        std::size_t bytesRead = 0;
        result = static_cast<int>(second->read(buffer, sizeof(buffer), bytesRead));
    });
    // The thread may not have reached read() yet. Either order must give Cancelled, since a cancel
    // that comes first still holds for the read that follows; otherwise the join could wait
    // forever.
    second->cancelRead();
    readerThread.join();
    EXPECT_EQ(static_cast<int>(PipeHandle::Result::Cancelled), result);

    // A message is now waiting, yet the next read must still answer Cancelled. The cancel covers
    // reading alone, so the same end can go on writing.
    ASSERT_EQ(PipeHandle::Result::Complete, first->write("late"));
    char buffer[16];
    std::size_t bytesRead = 0;
    EXPECT_EQ(PipeHandle::Result::Cancelled, second->read(buffer, sizeof(buffer), bytesRead));
    EXPECT_EQ(PipeHandle::Result::Complete, second->write("writing still works"));
}

TEST(PipeHandleTest, CancelWakesAWriteThePeerDoesNotRead) {
    std::unique_ptr<PipeHandle> first, second;
    ASSERT_TRUE(PipeHandle::createPair(first, second));
    std::atomic<int> result{-1};
    std::thread writerThread([&] {
        // Far more than the socket buffers hold, so the write must wait.
        result = static_cast<int>(first->write(pattern(16 * 1024 * 1024)));
    });
    // Nobody reads from the other end, so only this cancel can end the write, whether it comes
    // before the write starts or while it waits.
    first->cancelWrite();
    writerThread.join();
    EXPECT_EQ(static_cast<int>(PipeHandle::Result::Cancelled), result);
}

TEST(PipeHandleTest, SocketPathIsTheRuntimeFolderAndThePipeNamesLastComponent) {
    const std::string runtime = platform::KnownFolders::runtime();
    // Only the part after the last slash or backslash counts, so "a/../x" gives "x". A last part
    // that is empty, "." or ".." names no socket and gives an empty path.
    EXPECT_EQ(runtime + "/MovaroTavrino", PipeHandle::socketPath(kPipeName));
    EXPECT_EQ(runtime + "/Other", PipeHandle::socketPath("Other"));
    EXPECT_EQ(runtime + "/x", PipeHandle::socketPath("a/../x"));
    for (const char* bad : {"", "\\\\.\\pipe\\", "\\\\.\\pipe\\..", "a/."})
        EXPECT_EQ("", PipeHandle::socketPath(bad)) << bad;
}

TEST(PipeHandleTest, ConnectsToAListenerWhoseSocketOnlyTheUserMayUse) {
    int error = 0;
    // With no socket file the result is null, and the reason comes back in error as an errno
    // value.
    EXPECT_EQ(nullptr, PipeHandle::connect(kPipeName, error));
    EXPECT_EQ(ENOENT, error);

    std::unique_ptr<PipeHandle::Listener> listener = PipeHandle::Listener::listen(kPipeName, error);
    ASSERT_NE(nullptr, listener) << error;
    struct stat info {};
    ASSERT_EQ(0, ::stat(listener->path().c_str(), &info));
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(0600u, info.st_mode & 0777);

    std::unique_ptr<PipeHandle> client = PipeHandle::connect(kPipeName, error);
    ASSERT_NE(nullptr, client) << error;
    std::unique_ptr<PipeHandle> server = listener->accept();
    ASSERT_NE(nullptr, server);
    ASSERT_EQ(PipeHandle::Result::Complete, client->write("hello"));
    char buffer[16];
    std::size_t bytesRead = 0;
    ASSERT_EQ(PipeHandle::Result::Complete, server->read(buffer, sizeof(buffer), bytesRead));
    EXPECT_EQ("hello", std::string(buffer, bytesRead));

    int secondError = 0;
    EXPECT_EQ(nullptr, PipeHandle::Listener::listen(kPipeName, secondError)) << "a live server keeps its socket";
    EXPECT_EQ(EADDRINUSE, secondError);

    const std::string path = listener->path();
    listener.reset();
    EXPECT_NE(0, ::access(path.c_str(), F_OK)) << "the socket file goes with its listener";
}

TEST(PipeHandleTest, ListenerReplacesAStaleSocketAndCancelEndsAccept) {
    const std::string path = PipeHandle::socketPath(kPipeName);
    // Closing a bound Unix socket leaves its file behind, and a plain bind to that path then fails
    // with EADDRINUSE. listen() has to tell such a leftover from a live server's socket, which it
    // must not replace.
    int stale = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    ASSERT_EQ(0, ::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ::close(stale);  // a socket file nobody serves, as a crashed service leaves it

    int error = 0;
    std::unique_ptr<PipeHandle::Listener> listener = PipeHandle::Listener::listen(kPipeName, error);
    ASSERT_NE(nullptr, listener) << error;

    std::unique_ptr<PipeHandle> accepted;
    // cancel() may come before or during accept(); both must end in null. The result is read only
    // after the join, so it needs no lock.
    std::thread acceptThread([&] { accepted = listener->accept(); });
    listener->cancel();
    acceptThread.join();
    EXPECT_EQ(nullptr, accepted);
    EXPECT_EQ(nullptr, listener->accept()) << "a cancel stays in force";
}

// Proxy credentials travel on the pipe: a server of another user is refused
// before anything is sent. Needs root to run the server as another user.
TEST(PipeHandleTest, RefusesAServerOfAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to serve the pipe as another user";
    const std::string path = PipeHandle::socketPath(kPipeName);
    // Let the other user reach the runtime folder to serve in it.
    ASSERT_EQ(0, ::chmod(testsupport::root().c_str(), 0711));
    ASSERT_EQ(0, ::chmod(platform::KnownFolders::runtime().c_str(), 0777));

    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        ::close(ready[0]);
        // The group goes first: after setuid the process no longer has the right to change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::chmod(path.c_str(), 0666) != 0 || ::listen(fd, 4) != 0)
            ::_exit(2);
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(3);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // The byte says the child is listening, so connect cannot come too early. The parent has
    // closed its own write end, so if the child exits before that, read returns 0 and the
    // assertion fails instead of hanging.
    ASSERT_EQ(1, ::read(ready[0], &byte, 1));
    ::close(ready[0]);

    int error = 0;
    std::unique_ptr<PipeHandle> client = PipeHandle::connect(kPipeName, error);
    EXPECT_EQ(nullptr, client);
    EXPECT_EQ(EACCES, error);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::unlink(path.c_str());
}

}  // namespace
