/*
 * Builds a playlist lazily: the first access creates it, later calls work on that same object, and
 * finish() stores its totals and releases it.
 */
#include "music/library/Playlist.h"

namespace Music {

std::shared_ptr<Playlist> Playlist::Builder::playlist() {
    if (!playlist_)
        playlist_ = create();
    return playlist_;
}

std::shared_ptr<const Playlist> Playlist::Builder::current() {
    return playlist();
}

void Playlist::Builder::copyDescriptionFrom(const std::shared_ptr<const Playlist>& other) {
    if (other)
        playlist()->description = other->description;
}

std::shared_ptr<Playlist> Playlist::Builder::finish() {
    std::shared_ptr<Playlist> result = playlist();
    result->totalDuration = result->duration();
    result->totalSizeInBytes = result->sizeInBytes();
    // Without this, the next use of the builder would change the playlist just handed out.
    playlist_.reset();
    return result;
}

}  // namespace Music
