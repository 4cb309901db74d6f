#pragma once

#include <cstdint>

// Which Wi-Fi network the computer is connected to, for the troubleshooting
// screen. Plain functions over process-wide state, called from the UI thread
// only. A result below 0x70000000 is a count or a length; the codes below are
// failures.
enum WiFiManagerError : uint32_t {
    WiFiManagerSuccess = 0,
    // Not initialised, or the wireless client cannot be opened.
    WiFiManagerNotInitialised = 0x70000001,
    WiFiManagerEnumerationFailed = 0x70000002,
    WiFiManagerBadIndex = 0x70000003,
    WiFiManagerBufferTooSmall = 0x70000004,
    WiFiManagerQueryFailed = 0x70000005,
    WiFiManagerBusy = 0x70000006,
    WiFiManagerMediaStateUnreadable = 0x7000000D,
};

// Lists the wireless adapters (at most 128) and returns their count.
uint32_t EnumerateAdapters();

// 0 when the adapter can be asked for its network; the Wi-Fi client here
// answers at once, so the time-out is never waited for.
uint32_t CheckAdapterBusyStatus(uint32_t index, uint32_t timeoutMs);

// Copies the name of the network the adapter is connected to, NUL-terminated,
// into the buffer and returns its length; 0 with an empty text when there is
// none.
uint32_t GetCurrentNetworkName(uint32_t index, char* buffer, uint32_t bufferSize);

// Empties the adapter list and closes the wireless client; a later
// EnumerateAdapters opens it again.
uint32_t FreeAllResources();

// Used inside, and by the functions above.
void DoInit();
// The adapter's identifier text (its interface name here).
uint32_t GetAdapterGUID(uint32_t index, char* buffer, uint32_t bufferSize);
// Polls the adapter's media state every 10 ms: 0 once it has stayed connected
// for the hold time, 1 when it is not connected within the wait time,
// WiFiManagerMediaStateUnreadable when it cannot be read.
uint32_t CheckConnectMediaState(const char* adapterGuid, uint32_t waitMs, uint32_t holdMs);
