/*
 * Forwards a post to the window's own queueing and answers a null window with success.
 */
#include "platform/WindowMessage.h"

namespace platform {
namespace ui {

bool postMessage(Window* window, unsigned code, uintptr_t wParam, intptr_t lParam) {
    if (!window)
        return true;
    return window->postMessage(code, wParam, lParam);
}

}  // namespace ui
}  // namespace platform
