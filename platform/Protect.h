#pragma once

#include <string>

namespace platform {

// Data protection bound to the user, in the way of DPAPI: AES-256-GCM under a
// random 256-bit key kept in "protect.key" (mode 0600) in the folder
// "MovaroLumbra" of KnownFolders::localAppData(). The key is made on the first
// protect. A blob is a version byte (1), a 12-byte nonce, the cipher text and
// the 16-byte tag; a blob made under another key, or changed in any byte,
// does not open.
class Protect {
public:
    // Binary blob; on failure blob is left as it was.
    static bool protect(const std::string& plain, std::string& blob);
    // On failure plain is left as it was.
    static bool unprotect(const std::string& blob, std::string& plain);
    // The key file.
    static std::string keyPath();

    // Where the line that says why the key file cannot serve goes: a level
    // of the settings store (2 Error) and the line. Lines are dropped until
    // one is set.
    using Log = void (*)(int level, const std::string& text);
    static void setLog(Log log);
};

}  // namespace platform
