/*
 * Runs a loop on its own thread that waits on a folder watch and calls the delegate for each
 * reported change. The atomic running_ flag links the threads: start sets it before the thread
 * exists, and stop or a failed wait clears it. The destructor stops and then joins, so the
 * observer must not be destroyed from its own callback.
 */
#include "toolkit/FileSystemObserver.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/FolderWatch.h"

namespace MovaroWinToolkit {
namespace {

// The stop flag is looked at between slices of the wait; stopping ends the
// wait at once, so a process ends without waiting out the slice.
constexpr std::chrono::milliseconds WaitSlice(258);

// "/a/b.txt" gives "/a" and "/b.txt" gives "/"; a name without a slash that is no directory gives
// an empty string, which start refuses.
std::string folderOf(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        return path;
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

FileSystemObserver::FileSystemObserver(const std::string& path, FileSystemObserverDelegate* delegate)
    : folder_(folderOf(path)), delegate_(delegate) {}

FileSystemObserver::~FileSystemObserver() {
    stop();
    if (thread_.joinable())
        thread_.join();
}

void FileSystemObserver::stop() {
    // Cleared before the wake, so that the woken thread finds the flag down and leaves its loop.
    running_ = false;
    if (watch_) {
        watch_->unwatch();
        watch_->wake();
    }
}

void FileSystemObserver::start() {
    // A thread that has ended stays joinable until the destructor joins it, so an observer that
    // once ran cannot be started again.
    if (running_ || thread_.joinable() || folder_.empty())
        return;
    watch_ = std::make_unique<platform::FolderWatch>(folder_);
    if (!watch_->valid())
        return;
    running_ = true;
    try {
        thread_ = std::thread(&FileSystemObserver::ThreadProc, this);
    } catch (const std::system_error&) {
        // No thread was made, so thread_ is not joinable and a later start may try again.
        running_ = false;
    }
}

void FileSystemObserver::ThreadProc() {
    while (running_) {
        switch (watch_->wait(WaitSlice)) {
        case platform::FolderWatch::WaitResult::Changed:
            if (delegate_)
                delegate_->onFileSystemChanged(this);
            break;
        case platform::FolderWatch::WaitResult::TimedOut:
        case platform::FolderWatch::WaitResult::Woken:
            break;
        case platform::FolderWatch::WaitResult::Failed:
            running_ = false;
            return;
        }
    }
}

}  // namespace MovaroWinToolkit
