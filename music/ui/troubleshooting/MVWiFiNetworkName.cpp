/*
 * Asks the Wi-Fi module's adapters in index order and returns the first network name that one of
 * them gives.
 */
#include "music/ui/troubleshooting/MVWiFiNetworkName.h"

#include "webdav/WiFiManager.h"

#include <algorithm>

MVWiFiNetworkName::Module MVWiFiNetworkName::systemModule() {
    return Module{EnumerateAdapters, CheckAdapterBusyStatus, GetCurrentNetworkName, FreeAllResources};
}

std::optional<std::string> MVWiFiNetworkName::find(const Module& module) {
    const uint32_t count = module.enumerateAdapters();
    if (count < 1 || count > 0x70000000)
        return std::nullopt;
    for (uint32_t index = 0; index < count; ++index) {
        module.checkAdapterBusyStatus(index, BusyAllowanceMs);
        char buffer[NameBufferSize] = {};
        const uint32_t length = module.getCurrentNetworkName(index, buffer, NameBufferSize);
        // An empty name or an error code moves on to the next adapter. Any other length is capped
        // at the buffer, so 300 would read 260 bytes.
        if (length == 0 || length >= FirstErrorCode)
            continue;
        return std::string(buffer, std::min(length, NameBufferSize));
    }
    return std::nullopt;
}
