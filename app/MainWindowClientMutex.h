#pragma once

#include <memory>

namespace platform {
class NamedMutex;
}

// The client-wide mutex that the main window holds from its set-up until it
// closes, waited for at most five seconds. UI thread only.
class MainWindowClientMutex {
public:
    static constexpr int WaitMs = 5000;

    MainWindowClientMutex();
    ~MainWindowClientMutex();
    MainWindowClientMutex(const MainWindowClientMutex&) = delete;
    MainWindowClientMutex& operator=(const MainWindowClientMutex&) = delete;

    void LockClientMutex();
    void ReleaseClientMutex();

private:
    std::unique_ptr<platform::NamedMutex> clientMutex_;
    bool clientMutexHeld_ = false;
};
