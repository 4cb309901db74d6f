// libFuzzer entry point: a page of the main page's origin names its window's
// size (two unsigned integers through the bridge, or a pop-up's requested
// size), and the screen tells its scale and available area. Whatever they
// are, the client size must come out above 0 and within the available area,
// without overflowing on the way (the sanitizers watch the arithmetic).
#include "webview/ClientWindowSize.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

template <typename T>
T take(const uint8_t*& data, size_t& size) {
    T value{};
    const size_t count = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, count);
    data += count;
    size -= count;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bridge's unsigned integers, or a pop-up's signed ones.
    const bool fromBridge = take<uint8_t>(data, size) & 1;
    const long long width = fromBridge ? take<uint32_t>(data, size) : take<int32_t>(data, size);
    const long long height = fromBridge ? take<uint32_t>(data, size) : take<int32_t>(data, size);
    const double scale = take<int32_t>(data, size) / 96.0;
    const int availableWidth = take<int32_t>(data, size);
    const int availableHeight = take<int32_t>(data, size);

    const std::optional<ClientWindowSize> client =
        ClientWindowSize::within(width, height, scale, availableWidth, availableHeight);
    if (width <= 0 || height <= 0) {
        if (client)
            __builtin_trap();
        return 0;
    }
    if (!client)
        __builtin_trap();
    const int widest = availableWidth > 0 ? availableWidth : ClientWindowSize::LargestSide;
    const int tallest = availableHeight > 0 ? availableHeight : ClientWindowSize::LargestSide;
    if (client->width < 0 || client->width > widest || client->height < 0 || client->height > tallest)
        __builtin_trap();
    return 0;
}
