#pragma once

namespace platform {
namespace ui {

// When the display's connection breaks, the window system's library ends
// the process through UnplannedExit::exitProcess instead of exit(). Xlib
// notices the loss on whichever thread talks to the display next (the
// engine's GL thread as often as the UI thread) and calls its I/O error
// handler, which this replaces. Call once the application is connected to
// the display: its own handler is set by then.
void endProcessOnDisplayLoss();

}  // namespace ui
}  // namespace platform
