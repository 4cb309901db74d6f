/*
 * Sums the size of a playlist's tracks and gives the general playlist builder typed access to a
 * LocalPlaylist, whose completeness is settled when it is built.
 */
#include "music/library/LocalPlaylist.h"

#include <set>
#include <string>

namespace Music {

int64_t LocalPlaylist::sizeInBytes() const {
    int64_t total = 0;
    std::set<std::string> counted;
    for (const LocalTrackPtr& track : tracks) {
        // Validity is tested first, so an invalid track's key is not noted. Two valid tracks with
        // the same key and 5000 bytes each add 5000.
        if (!track->isInvalid() && counted.insert(track->key()).second)
            total += track->sizeInBytes();
    }
    return total;
}

std::shared_ptr<LocalPlaylist> LocalPlaylist::Builder::playlist() {
    // The unchecked cast relies on create() making a LocalPlaylist.
    return std::static_pointer_cast<LocalPlaylist>(Playlist::Builder::playlist());
}

std::shared_ptr<const LocalPlaylist> LocalPlaylist::Builder::current() {
    return playlist();
}

std::shared_ptr<const LocalPlaylist> LocalPlaylist::Builder::build() {
    std::shared_ptr<LocalPlaylist> result = playlist();
    result->complete = true;
    for (const LocalTrackPtr& track : result->tracks) {
        // Only NoReader counts here; a Missing, Failed or Unsupported track leaves the playlist
        // complete.
        if (track->state == LocalTrack::NoReader) {
            result->complete = false;
            break;
        }
    }
    // A built playlist never grows.
    result->compactPositions();
    return std::static_pointer_cast<LocalPlaylist>(finish());
}

std::shared_ptr<Playlist> LocalPlaylist::Builder::create() {
    return std::make_shared<LocalPlaylist>();
}

}  // namespace Music
