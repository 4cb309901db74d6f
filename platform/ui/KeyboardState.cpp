/*
 * Scans the LED entries and stops at the first lit Caps Lock one.
 */
#include "platform/ui/KeyboardState.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace platform {
namespace ui {

bool isCapsLockOn() {
    std::error_code error;
    // Passing error makes a directory that cannot be opened an empty loop, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/leds", error)) {
        const std::string name = entry.path().filename().string();
        const std::string suffix = "::capslock";
        // "input3::capslock" passes; a name no longer than the suffix is skipped before the
        // subtraction could wrap.
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::ifstream brightness(entry.path() / "brightness");
        int value = 0;
        if (brightness >> value && value > 0)
            return true;
    }
    return false;
}

}  // namespace ui
}  // namespace platform
