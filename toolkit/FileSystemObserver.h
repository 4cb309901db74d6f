#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace platform {
class FolderWatch;
}

namespace MovaroWinToolkit {

class FileSystemObserver;

// Told on the observer's own thread each time the watched folder changes.
class FileSystemObserverDelegate {
public:
    virtual ~FileSystemObserverDelegate() = default;
    virtual void onFileSystemChanged(FileSystemObserver* observer) = 0;
};

// Watches one folder for size and last-write changes of its files on a thread
// of its own and tells its delegate. Given the path of a file, it watches the
// folder that holds the file.
class FileSystemObserver {
public:
    FileSystemObserver(const std::string& path, FileSystemObserverDelegate* delegate);
    // Stops the thread and waits for it.
    ~FileSystemObserver();

    FileSystemObserver(const FileSystemObserver&) = delete;
    FileSystemObserver& operator=(const FileSystemObserver&) = delete;

    // Starts the thread unless it runs or there is no folder to watch. The
    // watch is in place when start returns; a folder that cannot be watched
    // leaves the observer stopped.
    void start();
    // Ends the watch and lets the thread end, without waiting for it: no
    // change made from now on reaches the delegate. Called well before the
    // destructor, it spares the destructor the wait for the kernel to let
    // the watch go.
    void stop();
    bool isRunning() const { return running_; }
    const std::string& getFolder() const { return folder_; }

private:
    void ThreadProc();

    std::string folder_;
    FileSystemObserverDelegate* delegate_;
    std::unique_ptr<platform::FolderWatch> watch_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace MovaroWinToolkit
