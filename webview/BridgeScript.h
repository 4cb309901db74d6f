#pragma once

#include <string>

// The script that every frame of every page runs first: it defines
// window.external with the bridge's functions and reports focus changes.
// Each call goes synchronously to the program as a prompt() whose text is
// the marker followed by JSON: {"f": name, "a": [arguments]} for a call,
// {"focus": editable} for a focus change. The program answers with JSON:
// {"r": result}, or {} for undefined. Arguments and results use
// BridgeValue's wire form.
class BridgeScript {
public:
    static const std::string& marker();
    static std::string source();
};
