#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One end of the service pipe: a Unix SOCK_SEQPACKET socket in the runtime
// folder, named after the pipe name's last component ("\\.\pipe\MovaroTavrino"
// becomes <runtime>/MovaroTavrino).
//
// The pipe is message-oriented: write() sends one whole message, read() hands
// it out in chunks of the caller's size, answering MoreData until the last
// chunk. A message travels as one or more datagrams, each led by one byte that
// says whether more of the message follows, so that messages larger than a
// socket's datagram limit, and messages of zero bytes, still arrive whole.
//
// A pending read or write can be cancelled from another thread; a cancel
// stays in force for that direction. Both ends check that the peer runs as
// the same user before any byte is exchanged.
class PipeHandle {
public:
    enum class Result { Complete, MoreData, Cancelled, Failed };

    // Accepts the connections of one pipe; the serving side.
    class Listener {
    public:
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;
        ~Listener();

        // Binds the pipe's socket (mode 0600), replacing a stale socket file.
        // Null with error set to an errno value on failure.
        static std::unique_ptr<Listener> listen(const std::string& pipeName, int& error);

        // Waits for the next connection of a peer of this user; connections of
        // other users are refused. Null once cancel() was called or on error.
        std::unique_ptr<PipeHandle> accept();
        // Wakes a pending accept(); later ones return null at once.
        void cancel();

        const std::string& path() const { return path_; }

    private:
        Listener(int socket, int cancelEvent, std::string path);

        int socket_;
        int cancelEvent_;
        std::string path_;
    };

    PipeHandle(const PipeHandle&) = delete;
    PipeHandle& operator=(const PipeHandle&) = delete;
    ~PipeHandle();

    // The socket path of a pipe name; empty when the name has no usable last
    // component or the runtime folder cannot be made.
    static std::string socketPath(const std::string& pipeName);

    // Connects to a serving pipe at once, without waiting for it to appear.
    // Null with error set to an errno value on failure; EACCES when the
    // serving process runs as another user.
    static std::unique_ptr<PipeHandle> connect(const std::string& pipeName, int& error);

    // A connected pair, for tests of one end against the other.
    static bool createPair(std::unique_ptr<PipeHandle>& first, std::unique_ptr<PipeHandle>& second);

    // Reads the next chunk (at most capacity bytes) of the current message.
    // Complete: the chunk ends the message. MoreData: more chunks follow.
    // Failed: the peer closed the pipe, or an error.
    Result read(char* buffer, std::size_t capacity, std::size_t& bytesRead);
    // Writes one whole message. Complete, Cancelled or Failed.
    Result write(const std::string& message);

    void cancelRead();
    void cancelWrite();

    // Shuts the connection down in both directions; the peer sees it closed
    // and pending reads and writes of this end fail. The descriptor itself is
    // released by the destructor, so another thread still waiting on it never
    // meets a reused descriptor.
    void close();
    bool isOpen() const { return open_; }

private:
    PipeHandle(int socket, int readCancel, int writeCancel);
    static std::unique_ptr<PipeHandle> adopt(int socket);

    enum class Wait { Ready, Cancelled, Failed };
    Wait waitFor(short events, int cancelEvent);
    bool receiveDatagram();

    int socket_;
    int readCancel_;
    int writeCancel_;
    std::atomic<bool> open_{true};

    // The datagram being handed out in chunks, and how much of it is gone.
    std::vector<char> datagram_;
    std::size_t consumed_ = 0;
    bool lastFragment_ = true;
};

}  // namespace platform
