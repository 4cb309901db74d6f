#pragma once

#include <string>

namespace platform {
namespace ui {

// Whether the X display that Qt is about to connect to answers. Qt ends the
// process with abort() when it cannot connect, which the crash handler would
// record as a crash; the program checks first and ends with a message.
// Another platform chosen through QT_QPA_PLATFORM (offscreen, Wayland) is
// Qt's own affair and counts as reachable. `name` is the display's name as
// the environment gives it, for the message.
bool displayReachable(std::string& name);

}  // namespace ui
}  // namespace platform
