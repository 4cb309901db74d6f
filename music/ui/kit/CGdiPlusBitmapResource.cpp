/*
 * Reads an image resource through Qt and keeps both the decoded picture and its raw bytes. Both
 * are cleared first and set only once decoding has worked, so a failed load never leaves one
 * without the other.
 */
#include "music/ui/kit/CGdiPlusBitmapResource.h"

#include "resources/ResourcePaths.h"

#include <QtCore/QFile>
#include <QtGui/QImage>

bool CGdiPlusBitmapResource::load(const std::string& name, const std::string& type) {
    CGdiPlusBitmap::operator=(CGdiPlusBitmap());
    bytes_.clear();
    QFile file(QString::fromStdString(ResourcePaths::asset(type, name, 1033)));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return false;
    QImage image;
    if (!image.loadFromData(bytes))
        return false;
    CGdiPlusBitmap::operator=(CGdiPlusBitmap(new QImage(std::move(image))));
    bytes_ = std::move(bytes);
    return true;
}
