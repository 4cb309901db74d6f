#pragma once

#include "platform/ui/ScreenMetrics.h"
#include "tests/support/QtTestApp.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <string>

namespace kittest {

// The one widget application of a test process, from the kit's Qt bootstrap.
inline QApplication& application() {
    return testsupport::ensureApplication();
}

// Lays out and draws as on a screen of the given resolution while it lives.
class ScopedDpi {
public:
    explicit ScopedDpi(int dpi) { platform::ui::setScreenDpiOverride(dpi); }
    ~ScopedDpi() { platform::ui::setScreenDpiOverride(0); }
    ScopedDpi(const ScopedDpi&) = delete;
    ScopedDpi& operator=(const ScopedDpi&) = delete;
};

// A suite names the folder of its screenshots; one that does not finds them
// in the folder it runs in, which CTest makes its build folder.
#ifndef MOVARO_SCREENSHOT_DIR
#define MOVARO_SCREENSHOT_DIR "screenshots"
#endif

// What the widget shows, and a copy of it in the build folder for a person
// to look at.
inline QImage render(QWidget& widget, const std::string& screenshotName = std::string()) {
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (!screenshotName.empty()) {
        const QString folder = QStringLiteral(MOVARO_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        image.save(folder + "/" + QString::fromStdString(screenshotName) + ".png");
    }
    return image;
}

inline QRgb pixel(const QImage& image, int x, int y) {
    return image.pixel(x, y);
}

}  // namespace kittest
