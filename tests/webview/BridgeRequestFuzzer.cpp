// libFuzzer entry point: what a page sends through the bridge's prompt is
// outside input, so the readers must take any bytes without throwing.
#include "webview/BridgeRequest.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// The reader only tests a name for membership: a few of the window's
// functions stand for all of them, and the target builds without the engine.
const std::vector<std::string> functions = {"InvokeNativeMethod", "LoadURL", "Log", "StorePersistent"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (std::optional<BridgeRequest> call = BridgeRequest::readCall(text, functions)) {
        if (std::find(functions.begin(), functions.end(), call->name()) == functions.end())
            __builtin_trap();
    }
    BridgeRequest::readFocusReport(text);
    return 0;
}
