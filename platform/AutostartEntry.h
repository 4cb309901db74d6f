#pragma once

#include <string>

namespace platform {

// The desktop's way of starting a program at log-on: an entry in the
// "autostart" folder beside the program's own configuration folder, named
// after the bundle identifier, that runs the program with "/autorun".
class AutostartEntry {
public:
    // False, with errno, when the entry cannot be written, or when the
    // program's path holds a control character that an entry cannot carry.
    static bool write(const std::string& program, const std::string& name, const std::string& bundleId);
    // True when no entry is left; false, with errno, when one stays.
    static bool remove(const std::string& bundleId);
    static std::string path(const std::string& bundleId);
};

}  // namespace platform
