#pragma once

#include "music/library/CGdiPlusBitmap.h"

#include <QtCore/QByteArray>

#include <string>

// An image decoded from the program's embedded resources, found by name and
// type ("PNG" for the screens' images, "10" for raw data such as the
// spinners' GIFs), the name compared without regard to case.
class CGdiPlusBitmapResource : public CGdiPlusBitmap {
public:
    static constexpr const char* PngType = "PNG";
    static constexpr const char* RawDataType = "10";

    // Replaces the image held. False, leaving the object empty, when the
    // resource is missing, empty or cannot be decoded.
    bool load(const std::string& name, const std::string& type);

    // The resource's bytes as loaded (an animation's frames are read from
    // them); empty while no image is held.
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};
