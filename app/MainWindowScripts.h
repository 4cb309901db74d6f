#pragma once

#include <string>

// The scripts that the main window runs in its page. Each tests that the
// page function exists before calling it, except the two addressed to the
// page's client library, which every main page carries.
class MainWindowScripts {
public:
    static std::string setAppVersionString(const std::string& text);
    static std::string setOptionsLinkVisible(bool visible);
    static std::string notifyMusicStatusChanged(bool signedIn);
    static std::string notifyComputerSleep();
    static std::string notifyComputerWakeup();
    static std::string notifyCapsLockStateChanged(bool on);
    // Hands one JSON text of the service (or a local answer) to the page's
    // client library; the page receives exactly this text.
    static std::string onDaemonEvent(const std::string& json);

    // The UTF-8 text as the body of a single-quoted JavaScript string
    // literal: backslash, quotes, control characters and the two line
    // separators U+2028 and U+2029 escaped, so that the text can neither end
    // the literal nor change on its way.
    static std::string escapeForSingleQuotes(const std::string& text);
};
