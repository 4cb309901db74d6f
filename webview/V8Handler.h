#pragma once

#include "webview/BridgeValue.h"

#include <string>

// Executes the page bridge's functions (window.external). Returns false when
// it does not handle the name; a handled call that leaves the result
// undefined gives the page undefined.
class V8Handler {
public:
    virtual ~V8Handler() = default;
    virtual bool Execute(const std::string& name, const BridgeValueList& arguments, BridgeValue& retval) = 0;
};
