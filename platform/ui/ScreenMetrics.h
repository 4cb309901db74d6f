#pragma once

namespace platform {
namespace ui {

// The horizontal resolution of the screen in dots per inch; 96 without a
// GUI application or a screen. Sizes of the program's windows are written
// for 96 DPI and multiplied by getScreenScale().
int getScreenDpi();
// getScreenDpi() / 96.
double getScreenScale();
// The primary screen's size in pixels; 0 by 0 without a GUI application or a
// screen.
void getScreenSize(int& width, int& height);

// Makes getScreenDpi() answer the given resolution whatever the screen says,
// so that a window can be laid out and drawn as on another screen; 0 goes
// back to the screen's own.
void setScreenDpiOverride(int dpi);

}  // namespace ui
}  // namespace platform
