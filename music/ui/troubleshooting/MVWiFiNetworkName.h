#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The name of the Wi-Fi network the computer is connected to, asked of the
// Wi-Fi module's adapters one after the other.
class MVWiFiNetworkName {
public:
    // The Wi-Fi module's four functions; results of 0x70000001 and above are
    // its error codes.
    struct Module {
        std::function<uint32_t()> enumerateAdapters;
        std::function<uint32_t(uint32_t index, uint32_t timeoutMs)> checkAdapterBusyStatus;
        std::function<uint32_t(uint32_t index, char* buffer, uint32_t bufferSize)> getCurrentNetworkName;
        std::function<uint32_t()> freeAllResources;
    };

    static constexpr uint32_t NameBufferSize = 260;
    static constexpr uint32_t BusyAllowanceMs = 200;
    static constexpr uint32_t FirstErrorCode = 0x70000001;

    // The module of this computer.
    static Module systemModule();

    // The first adapter's network name (UTF-8 bytes, at most 260); none when
    // there is no adapter, no adapter is connected, or every one fails.
    static std::optional<std::string> find(const Module& module);
};
