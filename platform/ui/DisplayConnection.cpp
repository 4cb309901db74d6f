#include "platform/ui/DisplayConnection.h"

#include "platform/Environment.h"

#include <X11/Xlib.h>

#include <memory>

namespace platform {
namespace ui {

bool displayReachable(std::string& name) {
    const std::string platform = environmentVariable("QT_QPA_PLATFORM");
    if (!platform.empty() && platform.compare(0, 3, "xcb") != 0)
        return true;
    name = environmentVariable("DISPLAY");
    // Without a platform named, Qt tries Wayland where its socket is given.
    if (platform.empty() && name.empty() && !environmentVariable("WAYLAND_DISPLAY").empty())
        return true;
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(name.empty() ? nullptr : name.c_str()),
                                                              &XCloseDisplay);
    return display != nullptr;
}

}  // namespace ui
}  // namespace platform
