#pragma once

#include "tests/peers/ChildProcess.h"

#include <string>

namespace testpeers {

// The login manager's suspend and resume notices on a system bus of the
// test's own: Debian's dbus-daemon on a socket below MOVARO_ROOT, where this
// object owns the login manager's name and sends its PrepareForSleep signal.
// A program started with DBUS_SYSTEM_BUS_ADDRESS set to address() hears the
// notices as the system's. Needs the test's Qt application.
class StandInLoginManager {
public:
    StandInLoginManager() = default;
    ~StandInLoginManager();
    StandInLoginManager(const StandInLoginManager&) = delete;
    StandInLoginManager& operator=(const StandInLoginManager&) = delete;

    // False when the bus does not start (dbus-daemon missing among them) or
    // the name cannot be owned.
    bool start();
    const std::string& address() const { return address_; }

    // True before the computer sleeps, false once it has woken.
    bool prepareForSleep(bool suspending);

private:
    ChildProcess bus_;
    std::string address_;
    bool connected_ = false;
};

}  // namespace testpeers
