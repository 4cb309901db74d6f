/*
 * Loads the logo from its resource on each call, keeping no copy, and hands it out as an icon or a
 * scaled pixmap.
 */
#include "uikit/MVApplicationIcon.h"

#include "resources/ResourcePaths.h"

namespace {

QPixmap original() {
    return QPixmap(QString::fromStdString(ResourcePaths::asset(ResourcePaths::RawDataType, "LOGO.PNG", 1033)));
}

}  // namespace

QIcon MVApplicationIcon::icon() {
    return QIcon(original());
}

QPixmap MVApplicationIcon::pixmap(int size) {
    QPixmap image = original();
    if (image.isNull())
        return image;
    // The size is a bounding box: a 200 × 100 image asked for at 64 becomes 64 × 32.
    return image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
