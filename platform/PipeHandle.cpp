/*
 * Moves whole messages between processes of one user over Unix sequenced-packet sockets. A
 * Listener binds the socket file and accepts peers, connect() reaches it from the other side, and
 * both wrap their socket through adopt(), which adds one cancel event per direction. write() cuts
 * a message into datagrams with a lead byte, and read() hands them out through receiveDatagram().
 * All sockets are non-blocking, so waiting happens in poll together with a cancel event. The read
 * state and the order of fragments have no lock: use one reading and one writing thread at a time.
 */
#include "platform/PipeHandle.h"

#include "platform/KnownFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

// The byte that leads every datagram of a message.
constexpr char kLastFragment = 0;
constexpr char kMoreFragments = 1;
// Payload of one datagram; well below the default socket send buffer, so a
// datagram always fits while a message of any length still goes through.
constexpr std::size_t kFragmentPayload = 64 * 1024;

// Resets the variable to -1, so a second call on it does nothing.
void closeDescriptor(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Polls without waiting and leaves the counter unread; since nothing reads it, a cancel stays set
// for good.
bool signalled(int eventFd) {
    pollfd entry{eventFd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

void signal(int eventFd) {
    uint64_t one = 1;
    // The counter only grows; a full counter still leaves the event readable.
    [[maybe_unused]] ssize_t written = ::write(eventFd, &one, sizeof(one));
}

bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero, so a path as long as sun_path itself is already
    // too long.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The kernel supplies these credentials, so the peer cannot choose what is compared here.
bool peerIsSameUser(int socket) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

}  // namespace

// ---------------------------------------------------------------- Listener --

PipeHandle::Listener::Listener(int socket, int cancelEvent, std::string path)
    : socket_(socket), cancelEvent_(cancelEvent), path_(std::move(path)) {}

// No thread may still be in accept() here: call cancel() and join it first, as InstanceSignal
// does.
PipeHandle::Listener::~Listener() {
    closeDescriptor(socket_);
    closeDescriptor(cancelEvent_);
    ::unlink(path_.c_str());
}

std::unique_ptr<PipeHandle::Listener> PipeHandle::Listener::listen(const std::string& pipeName, int& error) {
    std::string path = socketPath(pipeName);
    sockaddr_un address{};
    if (!fillAddress(path, address)) {
        error = path.empty() ? EINVAL : ENAMETOOLONG;
        return nullptr;
    }

    // A socket file nobody serves is left over from a process that died; one
    // that answers belongs to a live server, which keeps it.
    int probeError = 0;
    // The probe's handle is dropped at once; a live server sees a connection that ends without a
    // message.
    if (connect(pipeName, probeError)) {
        error = EADDRINUSE;
        return nullptr;
    }
    struct stat info {};
    // Only a socket is removed. Any other file under the name stays, and bind then fails with
    // EADDRINUSE.
    if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
        ::unlink(path.c_str());

    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    // The mode is set before listen(), so no client can connect while the file still has the
    // rights the umask gave it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        // Saved before close(), which may change errno.
        error = errno;
        ::close(fd);
        return nullptr;
    }
    int cancelEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (cancelEvent < 0) {
        error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return nullptr;
    }
    return std::unique_ptr<Listener>(new Listener(fd, cancelEvent, path));
}

std::unique_ptr<PipeHandle> PipeHandle::Listener::accept() {
    for (;;) {
        pollfd entries[2] = {{socket_, POLLIN, 0}, {cancelEvent_, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return nullptr;
        }
        // Tested before the socket, so a cancel wins even when a connection is waiting.
        if (entries[1].revents != 0)
            return nullptr;
        int fd = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // The client may have gone between poll and accept4; that costs one round, not the
            // listener.
            if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED)
                continue;
            return nullptr;
        }
        if (!peerIsSameUser(fd)) {
            ::close(fd);
            continue;
        }
        if (auto handle = adopt(fd))
            return handle;
    }
}

void PipeHandle::Listener::cancel() {
    signal(cancelEvent_);
}

// -------------------------------------------------------------- PipeHandle --

PipeHandle::PipeHandle(int socket, int readCancel, int writeCancel)
    : socket_(socket), readCancel_(readCancel), writeCancel_(writeCancel) {}

PipeHandle::~PipeHandle() {
    closeDescriptor(socket_);
    closeDescriptor(readCancel_);
    closeDescriptor(writeCancel_);
}

// Takes ownership of the socket in every case: on failure it is closed here, so callers must not
// close it again.
std::unique_ptr<PipeHandle> PipeHandle::adopt(int socket) {
    int readCancel = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int writeCancel = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (readCancel < 0 || writeCancel < 0) {
        closeDescriptor(readCancel);
        closeDescriptor(writeCancel);
        ::close(socket);
        return nullptr;
    }
    return std::unique_ptr<PipeHandle>(new PipeHandle(socket, readCancel, writeCancel));
}

std::string PipeHandle::socketPath(const std::string& pipeName) {
    std::string::size_type separator = pipeName.find_last_of("\\/");
    std::string leaf = separator == std::string::npos ? pipeName : pipeName.substr(separator + 1);
    // Names such as "a/.." would otherwise lead to a folder instead of a socket file.
    if (leaf.empty() || leaf == "." || leaf == "..")
        return std::string();
    std::string folder = KnownFolders::runtime(true);
    if (folder.empty())
        return std::string();
    return folder + "/" + leaf;
}

std::unique_ptr<PipeHandle> PipeHandle::connect(const std::string& pipeName, int& error) {
    std::string path = socketPath(pipeName);
    sockaddr_un address{};
    if (!fillAddress(path, address)) {
        error = path.empty() ? EINVAL : ENAMETOOLONG;
        return nullptr;
    }
    // Non-blocking from the start: a server whose backlog is full answers
    // EAGAIN at once, as a busy pipe does, instead of making us wait.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        error = errno;
        ::close(fd);
        return nullptr;
    }
    // Proxy credentials travel on this pipe: talk only to a server of our own user.
    if (!peerIsSameUser(fd)) {
        error = EACCES;
        ::close(fd);
        return nullptr;
    }
    auto handle = adopt(fd);
    if (!handle)
        error = EMFILE;
    return handle;
}

// When this returns false, one of the two may still hold a handle.
bool PipeHandle::createPair(std::unique_ptr<PipeHandle>& first, std::unique_ptr<PipeHandle>& second) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return false;
    first = adopt(fds[0]);
    second = adopt(fds[1]);
    return first && second;
}

PipeHandle::Wait PipeHandle::waitFor(short events, int cancelEvent) {
    for (;;) {
        pollfd entries[2] = {{socket_, events, 0}, {cancelEvent, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return Wait::Failed;
        }
        // A cancel goes before readiness, so a busy socket cannot hold it off.
        if (entries[1].revents != 0)
            return Wait::Cancelled;
        if (entries[0].revents & POLLNVAL)
            return Wait::Failed;
        // Readiness, a hang-up or an error: the next call on the socket tells which.
        if (entries[0].revents != 0)
            return Wait::Ready;
    }
}

bool PipeHandle::receiveDatagram() {
    for (;;) {
        // Asks for the length of the next datagram without taking it. The buffer must fit before
        // the real recv, because a sequenced-packet socket throws away what does not fit.
        ssize_t length = ::recv(socket_, nullptr, 0, MSG_PEEK | MSG_TRUNC);
        if (length < 0 && (errno == EAGAIN || errno == EINTR)) {
            Wait wait = waitFor(POLLIN, readCancel_);
            if (wait != Wait::Ready)
                return false;
            continue;
        }
        // Every datagram carries at least its lead byte: 0 is the end.
        if (length <= 0)
            return false;
        datagram_.resize(static_cast<std::size_t>(length));
        ssize_t received = ::recv(socket_, datagram_.data(), datagram_.size(), 0);
        if (received != length || (datagram_[0] != kLastFragment && datagram_[0] != kMoreFragments))
            return false;
        lastFragment_ = datagram_[0] == kLastFragment;
        // Skips the lead byte, which is never handed to the caller.
        consumed_ = 1;
        return true;
    }
}

PipeHandle::Result PipeHandle::read(char* buffer, std::size_t capacity, std::size_t& bytesRead) {
    bytesRead = 0;
    if (signalled(readCancel_))
        return Result::Cancelled;
    if (!open_)
        return Result::Failed;
    // Fetches only when the last datagram is used up, so a chunk never spans two. A 70000-byte
    // message read with capacity 70000 gives 65536 bytes with MoreData, then 4464 with Complete.
    if (consumed_ >= datagram_.size() && !receiveDatagram()) {
        datagram_.clear();
        consumed_ = 0;
        // receiveDatagram() returns false for a cancel and for an error alike; the event tells
        // them apart.
        return signalled(readCancel_) ? Result::Cancelled : Result::Failed;
    }
    std::size_t count = std::min(capacity, datagram_.size() - consumed_);
    std::memcpy(buffer, datagram_.data() + consumed_, count);
    consumed_ += count;
    bytesRead = count;
    // A zero-byte message is only its lead byte, so it ends here at once: Complete with bytesRead
    // 0.
    if (consumed_ < datagram_.size() || !lastFragment_)
        return Result::MoreData;
    datagram_.clear();
    consumed_ = 0;
    return Result::Complete;
}

PipeHandle::Result PipeHandle::write(const std::string& message) {
    if (!open_)
        return Result::Failed;
    std::size_t offset = 0;
    // The body runs once even for an empty message, which still needs its lead byte sent.
    do {
        std::size_t count = std::min(kFragmentPayload, message.size() - offset);
        // 65536 bytes go out as one last fragment; 65537 become a fragment of 65536 marked as
        // having more and a last one of 1 byte.
        char lead = offset + count < message.size() ? kMoreFragments : kLastFragment;
        iovec parts[2] = {{&lead, 1}, {const_cast<char*>(message.data()) + offset, count}};
        msghdr header{};
        header.msg_iov = parts;
        header.msg_iovlen = 2;
        for (;;) {
            // A cancel between fragments leaves the peer with an unfinished message. As the cancel
            // stays set, no later write can be taken for its continuation.
            Wait wait = waitFor(POLLOUT, writeCancel_);
            if (wait == Wait::Cancelled)
                return Result::Cancelled;
            if (wait == Wait::Failed)
                return Result::Failed;
            // MSG_NOSIGNAL turns a closed peer into an EPIPE error, where SIGPIPE would by default
            // end the process.
            ssize_t sent = ::sendmsg(socket_, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent >= 0) {
                if (static_cast<std::size_t>(sent) != count + 1)
                    return Result::Failed;
                break;
            }
            if (errno != EAGAIN && errno != EINTR)
                return Result::Failed;
        }
        offset += count;
    } while (offset < message.size());
    return Result::Complete;
}

void PipeHandle::cancelRead() {
    signal(readCancel_);
}

void PipeHandle::cancelWrite() {
    signal(writeCancel_);
}

void PipeHandle::close() {
    // The exchange lets only the first of several calls shut the socket down, which also wakes
    // threads polling it.
    if (open_.exchange(false))
        ::shutdown(socket_, SHUT_RDWR);
}

}  // namespace platform
