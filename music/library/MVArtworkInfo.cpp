/*
 * Gathers a playlist's pictures in the order they are offered and hands out their bitmaps.
 */
#include "music/library/MVArtworkInfo.h"

#include <boost/algorithm/string/predicate.hpp>

bool MVArtworkInfo::addImage(const std::shared_ptr<MVArtworkImage>& image) {
    if (!image || image->image.bitmap() == nullptr || isFull())
        return false;
    for (const auto& held : images_) {
        // Two empty keys also count as equal, so at most one image without a key is held.
        if (boost::algorithm::iequals(held->key, image->key))
            return false;
    }
    images_.push_back(image);
    return true;
}

std::vector<CGdiPlusBitmap> MVArtworkInfo::images() const {
    std::vector<CGdiPlusBitmap> bitmaps;
    bitmaps.reserve(images_.size());
    for (const auto& image : images_)
        bitmaps.push_back(image->image);
    return bitmaps;
}
