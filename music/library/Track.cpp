/*
 * Creates the track when it is first asked for and forgets it on release, so the next request
 * makes another.
 */
#include "music/library/Track.h"

#include <utility>

namespace Music {

std::shared_ptr<Track> Track::Builder::track() {
    if (!track_)
        track_ = create();
    return track_;
}

std::shared_ptr<const Track> Track::Builder::current() {
    return track();
}

std::shared_ptr<Track> Track::Builder::release() {
    std::shared_ptr<Track> result = track();
    track_.reset();
    return result;
}

}  // namespace Music
