#include "platform/ui/DisplayConnection.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>

namespace platform {
namespace ui {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

bool displayReachable(std::string& name) {
    const std::string platform = environment("QT_QPA_PLATFORM");
    if (!platform.empty() && platform.compare(0, 3, "xcb") != 0)
        return true;
    name = environment("DISPLAY");
    // Without a platform named, Qt tries Wayland where its socket is given.
    if (platform.empty() && name.empty() && !environment("WAYLAND_DISPLAY").empty())
        return true;
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(name.empty() ? nullptr : name.c_str()),
                                                              &XCloseDisplay);
    return display != nullptr;
}

}  // namespace ui
}  // namespace platform
