#pragma once

#include "webview/BridgeValue.h"

#include <optional>
#include <string>
#include <vector>

// What a page asks through the bridge's prompt, read from the text after the
// bridge's marker. Every value a page sends is outside input: the readers
// never throw, limit nesting, check every type, and give nothing for a text
// that is not exactly what the bridge's script sends.
class BridgeRequest {
public:
    // A focus report: {"focus":true} or {"focus":false}, byte for byte as the
    // script writes it, so that it can be taken from a page of any origin
    // without parsing anything that page sent.
    static std::optional<bool> readFocusReport(const std::string& text);

    // A function call {"f":name,"a":[arguments]} of one of the functions.
    static std::optional<BridgeRequest> readCall(const std::string& text, const std::vector<std::string>& functions);

    const std::string& name() const { return name_; }
    const BridgeValueList& arguments() const { return arguments_; }

private:
    std::string name_;
    BridgeValueList arguments_;
};
