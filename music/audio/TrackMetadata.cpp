#include "music/audio/TrackMetadata.h"

namespace Music {

bool TrackMetadata::operator==(const TrackMetadata& other) const {
    return title == other.title && artist == other.artist && album == other.album && duration == other.duration;
}

void TrackMetadata::updateFrom(const TrackMetadata& other) {
    if (!other.title.empty())
        title = other.title;
    if (!other.artist.empty())
        artist = other.artist;
    if (!other.album.empty())
        album = other.album;
    duration = other.duration;
}

}  // namespace Music
