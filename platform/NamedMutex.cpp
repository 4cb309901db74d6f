#include "platform/NamedMutex.h"

#include "platform/KnownFolders.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace platform {

// The state of one lock file within the process: which thread owns it and how
// often. flock alone cannot give a thread's re-entry, and two descriptors of
// one process would lock each other out.
struct NamedMutexState {
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    int count = 0;
    bool acquiring = false;
    int fd = -1;
    std::string path;
};

namespace {

std::mutex tableMutex;
std::map<std::string, std::weak_ptr<NamedMutexState>>& table() {
    static std::map<std::string, std::weak_ptr<NamedMutexState>> shared;
    return shared;
}

std::string fileName(const std::string& name) {
    std::string safe = name;
    std::replace(safe.begin(), safe.end(), '/', '_');
    std::replace(safe.begin(), safe.end(), '\\', '_');
    return safe + ".lock";
}

// Takes the file lock, retrying until the deadline; the holder is another
// process, which tells us nothing when it lets go.
int lockFile(const std::string& path, std::chrono::steady_clock::time_point deadline) {
    std::string::size_type slash = path.rfind('/');
    if (slash != std::string::npos && !KnownFolders::createFolder(path.substr(0, slash)))
        return -1;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    ::close(fd);
    return -1;
}

// A time-out of a year or more waits without end (and keeps the clock's
// arithmetic from overflowing).
std::chrono::steady_clock::time_point deadlineAfter(std::chrono::milliseconds timeout) {
    auto now = std::chrono::steady_clock::now();
    if (timeout.count() <= 0)
        return now;
    if (timeout >= std::chrono::hours(24 * 365))
        return std::chrono::steady_clock::time_point::max();
    return now + timeout;
}

}  // namespace

NamedMutex::NamedMutex(const std::string& name) : name_(name) {
    std::string file = path();
    std::lock_guard<std::mutex> guard(tableMutex);
    std::weak_ptr<NamedMutexState>& entry = table()[file];
    shared_ = entry.lock();
    if (!shared_) {
        shared_ = std::make_shared<NamedMutexState>();
        shared_->path = file;
        entry = shared_;
    }
}

NamedMutex::~NamedMutex() {
    while (holds_ > 0)
        unlock();
    std::lock_guard<std::mutex> guard(tableMutex);
    std::string file = shared_->path;
    shared_.reset();
    auto it = table().find(file);
    if (it != table().end() && it->second.expired())
        table().erase(it);
}

std::string NamedMutex::path() const {
    return KnownFolders::runtime() + "/" + fileName(name_);
}

bool NamedMutex::tryLock() {
    return lock(std::chrono::milliseconds(0));
}

bool NamedMutex::lock(std::chrono::milliseconds timeout) {
    const auto deadline = deadlineAfter(timeout);
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(shared_->mutex);
    if (shared_->owner == self && shared_->count > 0) {
        ++shared_->count;
        ++holds_;
        return true;
    }
    auto free = [this] { return shared_->count == 0 && !shared_->acquiring; };
    if (deadline == std::chrono::steady_clock::time_point::max())
        shared_->released.wait(guard, free);
    else if (!shared_->released.wait_until(guard, deadline, free))
        return false;

    // Other threads of the process wait while this one asks the other processes.
    shared_->acquiring = true;
    guard.unlock();
    int fd = lockFile(shared_->path, deadline);
    guard.lock();
    shared_->acquiring = false;
    if (fd < 0) {
        shared_->released.notify_all();
        return false;
    }
    shared_->fd = fd;
    shared_->owner = self;
    shared_->count = 1;
    ++holds_;
    return true;
}

void NamedMutex::unlock() {
    if (holds_ == 0)
        return;
    std::lock_guard<std::mutex> guard(shared_->mutex);
    --holds_;
    if (--shared_->count > 0)
        return;
    ::flock(shared_->fd, LOCK_UN);
    ::close(shared_->fd);
    shared_->fd = -1;
    shared_->owner = std::thread::id();
    shared_->released.notify_all();
}

}  // namespace platform
