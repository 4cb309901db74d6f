/*
 * Answers the primary screen's DPI, scale and pixel size from Qt, with an atomic override that
 * takes precedence for the DPI and scale but leaves the size alone.
 */
#include "platform/ui/ScreenMetrics.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <atomic>
#include <cmath>

namespace platform {
namespace ui {

namespace {
std::atomic<int> dpiOverride{0};
}  // namespace

void setScreenDpiOverride(int dpi) {
    dpiOverride = dpi;
}

int getScreenDpi() {
    // Zero and negative overrides both fall through to the screen.
    if (int dpi = dpiOverride.load(); dpi > 0)
        return dpi;
    constexpr int DefaultDpi = 96;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return DefaultDpi;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return DefaultDpi;
    return static_cast<int>(std::lround(screen->logicalDotsPerInchX()));
}

double getScreenScale() {
    return getScreenDpi() / 96.0;
}

void getScreenSize(int& width, int& height) {
    width = height = 0;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Qt gives the size in device-independent pixels: 1280 by 720 at a ratio of 1.5 becomes 1920
    // by 1080.
    QSize size = screen->size() * screen->devicePixelRatio();
    width = size.width();
    height = size.height();
}

}  // namespace ui
}  // namespace platform
