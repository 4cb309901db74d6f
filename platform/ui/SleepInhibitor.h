#pragma once

#include <memory>

namespace platform {
namespace ui {

// Keeps the computer from sleeping or idling into sleep while held: a
// "sleep:idle" block lock of the login manager (logind over the system
// D-Bus), whose file descriptor this object holds. Without a login manager
// (no system bus, as in containers) taking it fails. UI thread.
class SleepInhibitor {
public:
    SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;
    ~SleepInhibitor();

    // True when the lock is held afterwards.
    bool acquire(const char* who, const char* why);
    void release();
    bool held() const;

private:
    struct Lock;
    std::unique_ptr<Lock> lock_;
};

}  // namespace ui
}  // namespace platform
