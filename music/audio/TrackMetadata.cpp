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

std::string_view TrackMetadata::keptPart(const std::string& text) {
    if (text.size() <= kLongestText)
        return text;
    size_t end = kLongestText;
    // A UTF-8 continuation byte at the cut belongs to the character before
    // it, which takes at most three more; text that is no UTF-8 loses no
    // more than those.
    while (end > kLongestText - 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string_view(text.data(), end);
}

bool TrackMetadata::sameOnWatch(const TrackMetadata& other) const {
    return keptPart(title) == keptPart(other.title) && keptPart(artist) == keptPart(other.artist) &&
           keptPart(album) == keptPart(other.album) && duration == other.duration;
}

}  // namespace Music
