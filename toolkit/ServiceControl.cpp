#include "toolkit/ServiceControl.h"

namespace MovaroWinToolkit {
namespace ServiceControl {

const char* const SyncServiceName = "Movaro Lumbra";

// The stand-in reports a started service as running at once, so the start is
// confirmed by one status query; the failing call's error stays the thread's
// last error for the caller.
bool StartSyncService() {
    if (!platform::ServiceControl::start(SyncServiceName))
        return false;
    platform::ServiceStatus status;
    return platform::ServiceControl::query(SyncServiceName, status);
}

bool QuerySyncServiceStatus(platform::ServiceStatus& status) {
    return platform::ServiceControl::query(SyncServiceName, status);
}

}  // namespace ServiceControl
}  // namespace MovaroWinToolkit
