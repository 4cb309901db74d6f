#pragma once

#include "music/library/CGdiPlusBitmap.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class MVUniversalPlaylist;

// One decoded album picture, shared by every track that carries the same bytes.
struct MVArtworkImage {
    CGdiPlusBitmap image;
    // MD5 of the picture's encoded bytes, 32 upper-case hexadecimal digits.
    std::string key;
};

// The pictures to draw for one playlist: at most maxImages, no two alike.
class MVArtworkInfo {
public:
    explicit MVArtworkInfo(std::shared_ptr<MVUniversalPlaylist> playlist) : playlist(std::move(playlist)) {}

    // Appends the image unless it is empty, holds no bitmap, the info is full
    // or an image with the same key (ignoring case) is already there.
    bool addImage(const std::shared_ptr<MVArtworkImage>& image);
    // Copies of the bitmaps, in order, for drawing.
    std::vector<CGdiPlusBitmap> images() const;
    bool isFull() const { return static_cast<int>(images_.size()) >= maxImages; }
    const std::vector<std::shared_ptr<MVArtworkImage>>& artworkImages() const { return images_; }

    std::shared_ptr<MVUniversalPlaylist> playlist;
    int maxImages = 4;
    // Some track has no cached picture yet, or a stale one: ask for a load.
    bool needsLoading = false;

private:
    std::vector<std::shared_ptr<MVArtworkImage>> images_;
};
