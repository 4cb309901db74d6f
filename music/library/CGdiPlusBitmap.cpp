/*
 * Holds an image pointer together with a flag saying whether to delete it; copying clones the
 * pixels, so a copy of a borrowed image is owned.
 */
#include "music/library/CGdiPlusBitmap.h"

#include <QImage>

namespace {

QImage* cloneOf(const QImage* source) {
    if (source == nullptr)
        return nullptr;
    // QImage::copy detaches: the clone never shares pixels with the source.
    return new QImage(source->copy(0, 0, source->width(), source->height()));
}

}  // namespace

CGdiPlusBitmap::CGdiPlusBitmap(QImage* bitmap, bool borrowed) : bitmap_(bitmap), borrowed_(borrowed) {}

CGdiPlusBitmap::CGdiPlusBitmap(const CGdiPlusBitmap& other) : bitmap_(cloneOf(other.bitmap_)) {}

CGdiPlusBitmap& CGdiPlusBitmap::operator=(const CGdiPlusBitmap& other) {
    if (this != &other) {
        // Cloned before the old image is released, so a failed allocation leaves this object
        // unchanged. An empty source gives an empty copy.
        QImage* clone = cloneOf(other.bitmap_);
        release();
        bitmap_ = clone;
        borrowed_ = false;
    }
    return *this;
}

CGdiPlusBitmap::~CGdiPlusBitmap() { release(); }

void CGdiPlusBitmap::release() {
    if (!borrowed_)
        delete bitmap_;
    bitmap_ = nullptr;
}
