#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace platform {

// Change notification on one folder, in the way the program watched folders on
// Windows: size and last-write changes of the files directly in the folder
// (subfolders are not watched). A file written in place, and a file written
// elsewhere and renamed into the folder, both count as a change.
class FolderWatch {
public:
    enum class WaitResult { Changed, TimedOut, Failed, Woken };

    // Starts watching; valid() tells whether that worked.
    explicit FolderWatch(const std::string& folder);
    ~FolderWatch();

    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool valid() const { return fd_ >= 0 && wakeFd_ >= 0; }

    // Waits up to timeout for a change. Changed consumes every change that has
    // happened until now, so a burst of writes reports once; the watch is then
    // armed again for the next change. Woken when wake() was called, before
    // or during the wait; every later wait answers Woken at once too.
    WaitResult wait(std::chrono::milliseconds timeout);

    // Ends the present and every later wait, from any thread, so that an
    // owner stopping its watch thread need not wait out the time-out.
    void wake();

    // Stops watching the folder, from any thread: the present or next wait
    // answers Failed, as for a folder that went away. The kernel lets a
    // watch go in the background, but closing the watch waits until it has
    // (tens of milliseconds, more on a busy machine): an owner that ends its
    // watch here well before it destroys it does not wait at the end.
    void unwatch();

private:
    int fd_ = -1;
    int wakeFd_ = -1;
    std::atomic<int> watchDescriptor_{-1};
};

}  // namespace platform
