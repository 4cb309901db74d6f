#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace platform {

struct NamedMutexState;

// A mutex shared by every process of the user under one name, in the way of a
// Windows named mutex: a lock file "<name>.lock" in KnownFolders::runtime(),
// mode 0600, held with flock, so the lock goes away when its holder dies.
//
// Ownership belongs to a thread, as on Windows: the thread that holds the
// mutex may lock it again through any NamedMutex of the same name and must
// unlock it as often. Other threads of the process and other processes wait.
// Characters of the name that cannot stand in a file name ("/" and "\\") are
// replaced by "_".
class NamedMutex {
public:
    explicit NamedMutex(const std::string& name);
    // Releases every hold this object still has.
    ~NamedMutex();

    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    bool tryLock();
    // Waits up to timeout; false when the time ran out or the lock file cannot
    // be opened.
    bool lock(std::chrono::milliseconds timeout);
    // Releases one hold of this object; nothing when it holds none.
    void unlock();

    const std::string& name() const { return name_; }
    // The lock file.
    std::string path() const;

private:
    std::string name_;
    std::shared_ptr<NamedMutexState> shared_;
    int holds_ = 0;
};

}  // namespace platform
