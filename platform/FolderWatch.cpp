#include "platform/FolderWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

FolderWatch::FolderWatch(const std::string& folder) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return;
    // IN_MODIFY and IN_CLOSE_WRITE are the write to a file in place,
    // IN_MOVED_TO a finished file renamed over another (an atomic save).
    const uint32_t mask = IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR;
    const int descriptor = folder.empty() ? -1 : ::inotify_add_watch(fd_, folder.c_str(), mask);
    if (descriptor < 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    watchDescriptor_ = descriptor;
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0)
        ::close(fd_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void FolderWatch::wake() {
    // The counter is never read, so it stays readable for every later poll.
    if (wakeFd_ >= 0)
        (void)::eventfd_write(wakeFd_, 1);
}

void FolderWatch::unwatch() {
    // The removal queues IN_IGNORED, which ends a wait in progress.
    const int descriptor = watchDescriptor_.exchange(-1);
    if (descriptor >= 0)
        (void)::inotify_rm_watch(fd_, descriptor);
}

FolderWatch::WaitResult FolderWatch::wait(std::chrono::milliseconds timeout) {
    if (!valid())
        return WaitResult::Failed;
    pollfd entries[] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int ready = ::poll(entries, 2, static_cast<int>(timeout.count()));
    if (ready == 0 || (ready < 0 && errno == EINTR))
        return WaitResult::TimedOut;
    if (ready > 0 && (entries[1].revents & POLLIN))
        return WaitResult::Woken;
    const pollfd& entry = entries[0];
    if (ready < 0 || (entry.revents & (POLLERR | POLLHUP | POLLNVAL)))
        return WaitResult::Failed;

    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        ssize_t length = ::read(fd_, buffer, sizeof(buffer));
        if (length < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                break;
            return WaitResult::Failed;
        }
        if (length == 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // The folder itself went away: nothing more will come.
            if (event->mask & IN_IGNORED)
                return WaitResult::Failed;
            if (!(event->mask & IN_ISDIR))
                changed = true;
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return changed ? WaitResult::Changed : WaitResult::TimedOut;
}

}  // namespace platform
