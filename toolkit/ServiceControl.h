#pragma once

#include "platform/ServiceControl.h"

// Starting and querying the sync service "Movaro Lumbra".
namespace MovaroWinToolkit {
namespace ServiceControl {

// The service's name.
extern const char* const SyncServiceName;

// True when the start was accepted. On false the thread's last error tells
// why: platform::WinError::ServiceAlreadyRunning (1056) for a running service.
bool StartSyncService();
// Fills status; false when the service cannot be queried.
bool QuerySyncServiceStatus(platform::ServiceStatus& status);

}  // namespace ServiceControl
}  // namespace MovaroWinToolkit
