#include "platform/ui/DisplayLoss.h"

#include "platform/UnplannedExit.h"

#include <X11/Xlib.h>

namespace platform {
namespace ui {

namespace {

// Xlib ends the process with exit(1) when this returns; it never does.
int onConnectionBroken(Display*) {
    UnplannedExit::exitProcess(1);
}

}  // namespace

void endProcessOnDisplayLoss() {
    XSetIOErrorHandler(&onConnectionBroken);
}

}  // namespace ui
}  // namespace platform
