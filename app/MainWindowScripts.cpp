/*
 * Builds short JavaScript snippets as strings; running them is left to the caller. Text arguments
 * pass through escapeForSingleQuotes before they are placed between single quotes, while flags
 * become fixed literals and need no escaping. The functions share no state, so no order of calls
 * matters.
 */
#include "app/MainWindowScripts.h"

#include <cstdio>

std::string MainWindowScripts::setAppVersionString(const std::string& text) {
    // In JavaScript, typeof on an undeclared name gives "undefined" instead of throwing, so a page
    // without the function skips the call quietly.
    return "if (typeof(setAppVersionString) != \"undefined\") { setAppVersionString('" + escapeForSingleQuotes(text) +
           "'); }";
}

std::string MainWindowScripts::setOptionsLinkVisible(bool visible) {
    return std::string("if (typeof(setOptionsLinkVisible) != \"undefined\") { setOptionsLinkVisible(") +
           (visible ? "true" : "false") + "); }";
}

std::string MainWindowScripts::notifyMusicStatusChanged(bool signedIn) {
    // The status goes out as the number 1 or 0, unlike the true and false of the other flags.
    return std::string("var i = DaemonAPI.getInstance();if (i.isInitialized()) {     "
                       "i.communicator.onMusicStatusChanged({name:\"MusicStatusChanged\", status:") +
           (signedIn ? "1" : "0") + "}); }";
}

std::string MainWindowScripts::notifyComputerSleep() {
    return "if (typeof(window.external.OnComputerSleep) != \"undefined\") { window.external.OnComputerSleep(); }";
}

std::string MainWindowScripts::notifyComputerWakeup() {
    return "if (typeof(window.external.OnComputerWakeup) != \"undefined\") { window.external.OnComputerWakeup(); }";
}

std::string MainWindowScripts::notifyCapsLockStateChanged(bool on) {
    return std::string("if (typeof(window.external.onCapsLockStateChanged) != \"undefined\") { "
                       "window.external.onCapsLockStateChanged(") +
           (on ? "true" : "false") + "); }";
}

std::string MainWindowScripts::onDaemonEvent(const std::string& json) {
    // The page receives a string, not an object. JSON's own escapes survive because each backslash
    // is doubled: a backslash and n inside the JSON arrive as the same two characters.
    return "DaemonAPI.getInstance().communicator.onDaemonEvent('" + escapeForSingleQuotes(json) + "');";
}

std::string MainWindowScripts::escapeForSingleQuotes(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size() + 16);
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        // Where plain char is signed, UTF-8 bytes from 0x80 up would be negative and pass for
        // control characters in the test below 0x20.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        // Here continue moves on to the next byte of the text, whereas break would only leave the
        // switch and reach the plain copy below.
        case '\\': escaped += "\\\\"; continue;
        case '\'': escaped += "\\'"; continue;
        case '"': escaped += "\\\""; continue;
        case '\n': escaped += "\\n"; continue;
        case '\r': escaped += "\\r"; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", c);
            escaped += escape;
            continue;
        }
        // U+2028 and U+2029 (E2 80 A8, E2 80 A9) end a line inside a script.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            escaped += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Skips the two trailing bytes, and the loop's own step passes the first. A sequence
            // cut short by the end of the text fails the length test above and is copied as it
            // stands.
            i += 2;
            continue;
        }
        escaped += static_cast<char>(c);
    }
    return escaped;
}
