// libFuzzer entry point: the web API's replies come from a server, so the
// readers of the profile, the devices with their music keys, and a watch's
// storage and services must take any body and answer with a value or an
// error code.
#include "site/ErrorCode.h"
#include "site/JsonHelpers.h"
#include "site/WebApiReplies.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json::Value root;
    if (!MV::JsonHelpers::parse(std::string(reinterpret_cast<const char*>(data), size), root))
        return 0;
    namespace Replies = Site::WebApiReplies;
    Replies::profile(root);
    // Every music device's key is read from the same body.
    const auto keyFor = [&root](const std::string&) { return Replies::musicKey(root); };
    const auto devices = Replies::devices(root, keyFor);
    if (devices.error && *devices.error != Site::UnexpectedReply)
        __builtin_trap();
    const auto key = Replies::musicKey(root);
    if (key.value) {
        for (const char c : *key.value) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
                __builtin_trap();
        }
    }
    Replies::storage(root);
    Replies::services(root);
    return 0;
}
