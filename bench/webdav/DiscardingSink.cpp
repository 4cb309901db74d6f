/*
 * Accepts HTTP connections on one thread and serves each on a thread of its own, which reads
 * requests through a Reader, drains their bodies and answers. The body length of each PUT goes
 * into a map that takeReceived hands over. That map and the lists of connection descriptors and
 * threads are shared under one mutex. Serving threads leave their descriptors open, and stop
 * wakes, joins and closes everything in that order.
 */
#include "bench/webdav/DiscardingSink.h"

#include "tests/peers/LoopbackListener.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Buffered reading of one connection.
class Reader {
public:
    // Borrows the descriptor and never closes it; DiscardingSink::stop does that once the serving
    // thread has ended.
    explicit Reader(int fd) : fd_(fd), buffer_(256 * 1024) {}

    // One line without its CR LF; false at the end of the stream.
    bool readLine(std::string& line) {
        line.clear();
        for (;;) {
            if (position_ == end_ && !fill())
                return false;
            const char* start = buffer_.data() + position_;
            const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - position_));
            if (newline) {
                line.append(start, newline);
                position_ += static_cast<std::size_t>(newline - start) + 1;
                // Checked on the joined line, so a CR that ended one read and its LF that began
                // the next are still removed together.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return true;
            }
            // No newline in the buffered rest: keep it as the line's beginning and let the next
            // pass refill the buffer.
            line.append(start, end_ - position_);
            position_ = end_;
        }
    }

    // Drops count bytes, the buffered ones first. With 100 bytes buffered and a count of 300, it
    // takes 100, refills and goes on with the remaining 200; bytes past the count stay for the
    // next readLine.
    bool skip(uint64_t count) {
        while (count > 0) {
            if (position_ == end_ && !fill())
                return false;
            const std::size_t taken = static_cast<std::size_t>(std::min<uint64_t>(count, end_ - position_));
            position_ += taken;
            count -= taken;
        }
        return true;
    }

private:
    // Overwrites the buffer from its start, so it may run only when position_ has reached end_.
    // End of stream and a read error both give false.
    bool fill() {
        ssize_t count;
        do
            count = ::read(fd_, buffer_.data(), buffer_.size());
        while (count < 0 && errno == EINTR);
        if (count <= 0)
            return false;
        position_ = 0;
        end_ = static_cast<std::size_t>(count);
        return true;
    }

    int fd_;
    std::vector<char> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
};

bool writeText(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a peer that has
        // gone into an error return instead of a SIGPIPE that would end the process.
        const ssize_t count = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Reads a chunked body to its end; the data length, or -1 on a broken stream.
int64_t skipChunked(Reader& reader) {
    int64_t total = 0;
    std::string line;
    for (;;) {
        if (!reader.readLine(line))
            return -1;
        // Parsing stops at the first character that is no hex digit, so a chunk extension is
        // ignored: "1a;x=1" gives 26.
        const uint64_t size = std::strtoull(line.c_str(), nullptr, 16);
        if (size == 0)
            break;
        // The extra readLine consumes the CR LF after the chunk's data; without it the next size
        // would be read from an empty line and end the body early.
        if (!reader.skip(size) || !reader.readLine(line))
            return -1;
        total += static_cast<int64_t>(size);
    }
    // Trailers, up to the empty line.
    do {
        if (!reader.readLine(line))
            return -1;
    } while (!line.empty());
    return total;
}

}  // namespace

// The threads must be joined before their std::thread members are destroyed, which would otherwise
// terminate the process.
DiscardingSink::~DiscardingSink() {
    stop();
}

bool DiscardingSink::start() {
    listenFd_ = testpeers::listenOnLoopback(16, port_);
    if (listenFd_ < 0)
        return false;
    acceptThread_ = std::thread(&DiscardingSink::acceptLoop, this);
    return true;
}

void DiscardingSink::stop() {
    // Makes a second call, such as the destructor's after an explicit stop, do nothing.
    if (listenFd_ < 0)
        return;
    ::shutdown(listenFd_, SHUT_RDWR);
    // Once the accept thread has ended, no connection can be added behind the loops below, and
    // listenFd_, which acceptLoop reads without a lock, can be changed.
    if (acceptThread_.joinable())
        acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Shutting down wakes threads blocked in read. The descriptors are closed only after the
        // joins, so their numbers cannot be reused while a thread still uses them.
        for (int fd : connectionFds_)
            ::shutdown(fd, SHUT_RDWR);
        threads.swap(connectionThreads_);
    }
    // Joined without holding lock_, because a serving thread may still need it to record a PUT.
    for (std::thread& thread : threads)
        thread.join();
    std::lock_guard<std::mutex> lock(lock_);
    for (int fd : connectionFds_)
        ::close(fd);
    connectionFds_.clear();
}

std::string DiscardingSink::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::map<std::string, uint64_t> DiscardingSink::takeReceived() {
    std::lock_guard<std::mutex> lock(lock_);
    std::map<std::string, uint64_t> taken;
    taken.swap(received_);
    return taken;
}

void DiscardingSink::acceptLoop() {
    for (;;) {
        const int fd = testpeers::acceptConnection(listenFd_);
        if (fd < 0)
            return;
        ++connectionCount_;
        std::lock_guard<std::mutex> lock(lock_);
        connectionFds_.push_back(fd);
        connectionThreads_.emplace_back(&DiscardingSink::serve, this, fd);
    }
}

void DiscardingSink::serve(int fd) {
    Reader reader(fd);
    std::string line;
    while (reader.readLine(line)) {
        if (line.empty())
            continue;
        const std::size_t firstSpace = line.find(' ');
        const std::size_t secondSpace = line.find(' ', firstSpace + 1);
        // In "PUT /a.sbc HTTP/1.1" the spaces are at 3 and 10, which gives a target of 6
        // characters. A line with fewer than two spaces ends the connection.
        if (firstSpace == std::string::npos || secondSpace == std::string::npos)
            return;
        const std::string method = line.substr(0, firstSpace);
        const std::string target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);

        uint64_t contentLength = 0;
        bool chunked = false;
        bool expectContinue = false;
        bool close = false;
        while (reader.readLine(line) && !line.empty()) {
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string name = lowerCase(line.substr(0, colon));
            const std::size_t start = line.find_first_not_of(' ', colon + 1);
            const std::string value = start == std::string::npos ? std::string() : lowerCase(line.substr(start));
            if (name == "content-length")
                contentLength = std::strtoull(value.c_str(), nullptr, 10);
            else if (name == "transfer-encoding")
                chunked = value.find("chunked") != std::string::npos;
            else if (name == "expect")
                expectContinue = value == "100-continue";
            else if (name == "connection")
                close = value == "close";
        }
        // A client that asked for this may hold its body back until it arrives, so it has to go
        // out before the body is read.
        if (expectContinue && !writeText(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
            return;
        // From here -1 stands for a body that broke off. A chunked body is measured by its chunks,
        // whatever Content-Length said.
        int64_t bodyLength = static_cast<int64_t>(contentLength);
        if (chunked)
            bodyLength = skipChunked(reader);
        else if (!reader.skip(contentLength))
            bodyLength = -1;
        if (bodyLength < 0)
            return;
        // Recorded before the reply is sent, so a client that has its 201 finds the upload in
        // takeReceived. A repeated target keeps the last length.
        if (method == "PUT") {
            std::lock_guard<std::mutex> lock(lock_);
            received_[target] = static_cast<uint64_t>(bodyLength);
        }
        // The zero Content-Length marks where the reply ends, so the client can send its next
        // request on the same connection.
        const char* reply = method == "PUT" ? "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n"
                                            : "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        if (!writeText(fd, reply) || close)
            return;
    }
}
