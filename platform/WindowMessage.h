#pragma once

#include <cstdint>

namespace platform {
namespace ui {

// A window that takes posted messages (the WM_APP-based notices of worker
// threads). The UI layer implements it on its event loop; postMessage is
// called from any thread, returns at once and is delivered later on the
// window's own thread.
class Window {
public:
    virtual ~Window() = default;
    // False when the message could not be queued, with the reason left in
    // platform::lastError().
    virtual bool postMessage(unsigned code, uintptr_t wParam, intptr_t lParam) = 0;
};

// Posts a message to the window. Without a window nothing is delivered and
// the post counts as done, as a post to no window lands on the posting
// thread's own queue.
bool postMessage(Window* window, unsigned code, uintptr_t wParam, intptr_t lParam);

}  // namespace ui
}  // namespace platform
