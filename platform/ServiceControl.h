#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The service states the program reads (SERVICE_STATUS_PROCESS's current state).
enum ServiceState : uint32_t {
    ServiceStopped = 1,
    ServiceStartPending = 2,
    ServiceStopPending = 3,
    ServiceRunning = 4,
};

// The service status record as QueryServiceStatusEx fills it.
struct ServiceStatus {
    uint32_t serviceType = 0;
    uint32_t currentState = 0;
    uint32_t controlsAccepted = 0;
    uint32_t win32ExitCode = 0;
    uint32_t serviceSpecificExitCode = 0;
    uint32_t checkPoint = 0;
    uint32_t waitHint = 0;
    uint32_t processId = 0;
    uint32_t serviceFlags = 0;
};

// Starting and querying a named service, in place of the service control
// manager. A service is configured in the registry stand-in under
// LocalMachine "SYSTEM\\CurrentControlSet\\Services\\<name>": the string
// "ImagePath" names the executable and the optional string "Arguments" holds
// its arguments, one per line. start() runs the executable with that argument
// vector through posix_spawn (never a shell) in a session of its own, and keeps
// its process id and start time in "<name>.pid" in KnownFolders::runtime().
// The service is running while that process lives.
//
// Failures set the thread's last error: ServiceDoesNotExist without an
// ImagePath, ServiceAlreadyRunning when the process lives, the errno's code
// when the spawn fails.
class ServiceControl {
public:
    static bool start(const std::string& serviceName);
    // Fills status (state Running with the process id, or Stopped) and returns
    // true; false only for a service that is not configured.
    static bool query(const std::string& serviceName, ServiceStatus& status);

    // Writes the configuration that start() reads.
    static bool configure(const std::string& serviceName, const std::string& executable,
                          const std::vector<std::string>& arguments);
    // The registry key of a service's configuration.
    static std::string configurationKey(const std::string& serviceName);
    // The pid file.
    static std::string pidFilePath(const std::string& serviceName);
};

}  // namespace platform
