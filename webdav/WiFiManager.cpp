/*
 * Lists wireless adapters through platform::Wlan and answers questions about them by their index
 * in the latest listing. EnumerateAdapters has to run before the index functions, since DoInit
 * alone leaves the list empty. The calls share one process-wide state without a lock, so they must
 * not overlap. Text functions return a length or a WiFiManager code in the same number.
 */
#include "webdav/WiFiManager.h"

#include "platform/Wlan.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const size_t kMaxAdapters = 128;
const uint32_t kGuidBufferSize = 70;

struct WiFiModule {
    bool initialised = false;
    std::unique_ptr<platform::Wlan> wlan;
    // Identifier texts of the listed adapters.
    std::vector<std::string> adapters;
};

WiFiModule& module() {
    static WiFiModule state;
    return state;
}

void writeEmpty(char* buffer, uint32_t bufferSize) {
    if (buffer && bufferSize >= 1)
        buffer[0] = '\0';
}

// The text, NUL-terminated, when it fits the buffer with its terminator.
uint32_t copyText(const std::string& text, char* buffer, uint32_t bufferSize) {
    // The terminator needs a byte of its own: a buffer of 70 takes at most 69 characters.
    if (!buffer || text.size() >= bufferSize)
        return WiFiManagerBufferTooSmall;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return static_cast<uint32_t>(text.size());
}

}  // namespace

// Creates the Wlan object without opening it; EnumerateAdapters does that. The flag is never
// cleared, so the same object serves again after FreeAllResources.
void DoInit() {
    WiFiModule& state = module();
    if (state.initialised)
        return;
    state.initialised = true;
    state.adapters.clear();
    state.wlan = std::make_unique<platform::Wlan>();
}

uint32_t EnumerateAdapters() {
    WiFiModule& state = module();
    DoInit();
    // Cleared before anything can fail, so after an error no index from an older listing is still
    // accepted.
    state.adapters.clear();
    if (!state.wlan || !state.wlan->open())
        return WiFiManagerNotInitialised;
    const std::optional<std::vector<std::string>> interfaces = state.wlan->interfaces();
    if (!interfaces)
        return WiFiManagerEnumerationFailed;
    for (const std::string& name : *interfaces) {
        if (state.adapters.size() == kMaxAdapters)
            break;
        state.adapters.push_back(name);
    }
    return static_cast<uint32_t>(state.adapters.size());
}

uint32_t GetAdapterGUID(uint32_t index, char* buffer, uint32_t bufferSize) {
    const WiFiModule& state = module();
    if (!state.initialised)
        return WiFiManagerNotInitialised;
    if (index >= state.adapters.size())
        return WiFiManagerBadIndex;
    return copyText(state.adapters[index], buffer, bufferSize);
}

// Polls every 10 ms and returns 0 once the adapter has stayed connected for holdMs, or 1 if that
// does not happen in time. A waitMs of 10 or more allows waitMs / 10 polls; below 10 there is no
// limit, but the first disconnected poll ends the wait.
uint32_t CheckConnectMediaState(const char* adapterGuid, uint32_t waitMs, uint32_t holdMs) {
    const WiFiModule& state = module();
    if (!state.wlan || !adapterGuid)
        return WiFiManagerMediaStateUnreadable;
    // Signed, because it can step below zero: a hold of 25 runs 25, 15, 5, -5 and succeeds on the
    // fourth connected poll. A hold of 30 also takes four polls, so waitMs must be at least 40.
    int64_t holdLeft = holdMs;
    for (uint32_t poll = 0; waitMs < 10 || poll < waitMs / 10; ++poll) {
        const std::optional<bool> connected = state.wlan->isConnected(adapterGuid);
        if (!connected)
            return WiFiManagerMediaStateUnreadable;
        if (*connected) {
            if (holdLeft < 1)
                return 0;
            holdLeft -= 10;
        } else {
            // A dropped connection starts the hold again from its full length.
            holdLeft = holdMs;
            if (waitMs < 10)
                return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 1;
}

uint32_t CheckAdapterBusyStatus(uint32_t index, uint32_t) {
    const WiFiModule& state = module();
    if (!state.initialised)
        return WiFiManagerNotInitialised;
    if (index >= state.adapters.size())
        return WiFiManagerBadIndex;
    return WiFiManagerSuccess;
}

uint32_t GetCurrentNetworkName(uint32_t index, char* buffer, uint32_t bufferSize) {
    const WiFiModule& state = module();
    if (!state.initialised)
        return WiFiManagerNotInitialised;
    if (index >= state.adapters.size())
        return WiFiManagerBadIndex;

    char guid[kGuidBufferSize] = {};
    const uint32_t guidLength = GetAdapterGUID(index, guid, sizeof(guid));
    // Results from WiFiManagerNotInitialised upward are passed on as codes; lower ones are text
    // lengths.
    if (guidLength >= WiFiManagerNotInitialised)
        return guidLength;
    // With both times 0 a single poll decides. An unreadable state counts like a disconnected one
    // and gives an empty name with length 0. A missing Wlan object also stops here, before it is
    // used below.
    if (CheckConnectMediaState(guid, 0, 0) != 0) {
        writeEmpty(buffer, bufferSize);
        return 0;
    }
    const std::optional<std::string> name = state.wlan->currentNetworkName(guid);
    if (!name)
        return WiFiManagerQueryFailed;
    if (name->empty()) {
        writeEmpty(buffer, bufferSize);
        return 0;
    }
    return copyText(*name, buffer, bufferSize);
}

// Closes the Wlan object but keeps it. With the list empty, index calls answer WiFiManagerBadIndex
// until EnumerateAdapters opens it and lists again.
uint32_t FreeAllResources() {
    WiFiModule& state = module();
    if (state.initialised) {
        state.adapters.clear();
        if (state.wlan)
            state.wlan->close();
    }
    return 0;
}
