#pragma once

namespace platform {
namespace ui {

// The horizontal resolution of the screen in dots per inch; 96 without a
// GUI application or a screen. Sizes of the program's windows are written
// for 96 DPI and multiplied by getScreenScale().
int getScreenDpi();
// getScreenDpi() / 96.
double getScreenScale();

}  // namespace ui
}  // namespace platform
