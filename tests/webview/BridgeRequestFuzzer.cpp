// libFuzzer entry point: what a page sends through the bridge's prompt is
// outside input, so the readers must take any bytes without throwing.
#include "webview/BridgeRequest.h"
#include "webview/ClientApp.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto& functions = ClientApp::bridgeFunctions();
    if (std::optional<BridgeRequest> call = BridgeRequest::readCall(text, functions)) {
        if (std::find(functions.begin(), functions.end(), call->name()) == functions.end())
            __builtin_trap();
    }
    BridgeRequest::readFocusReport(text);
    return 0;
}
