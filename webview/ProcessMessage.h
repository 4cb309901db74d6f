#pragma once

#include "webview/BridgeValue.h"

#include <string>

// A named message from a page's renderer side to its browser's client.
struct ProcessMessage {
    std::string name;
    BridgeValueList arguments;
};
