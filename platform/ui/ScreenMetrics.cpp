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

}  // namespace ui
}  // namespace platform
