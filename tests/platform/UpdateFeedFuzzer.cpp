// libFuzzer entry point: the update feed comes from a server and names the
// package's signature, so reading either must take any bytes and give a
// version or nothing, and a signature of the right size or none.
#include "platform/UpdateFeed.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::UpdateFeed newest;
    if (platform::UpdateFeed::parse(text, &newest)) {
        if (newest.version.empty())
            __builtin_trap();
        if (platform::UpdateFeed::decodeSignature(newest.signature).size() > newest.signature.size())
            __builtin_trap();
    }
    // The whole input as a signature: Base64 never decodes to more bytes than
    // three for every four signs.
    if (platform::UpdateFeed::decodeSignature(text).size() > size / 4 * 3)
        __builtin_trap();
    return 0;
}
