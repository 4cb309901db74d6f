#pragma once

namespace platform {
namespace ui {

// Whether Caps Lock is on, as the keyboards' Caps Lock indicators show it
// (the LED class devices of the kernel); false where none can be read.
bool isCapsLockOn();

}  // namespace ui
}  // namespace platform
