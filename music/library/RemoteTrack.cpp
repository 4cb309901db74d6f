#include "music/library/RemoteTrack.h"

namespace Music {

std::shared_ptr<RemoteTrack> RemoteTrack::Builder::track() {
    return std::static_pointer_cast<RemoteTrack>(Track::Builder::track());
}

std::shared_ptr<const RemoteTrack> RemoteTrack::Builder::current() {
    return track();
}

std::shared_ptr<RemoteTrack> RemoteTrack::Builder::release() {
    return std::static_pointer_cast<RemoteTrack>(Track::Builder::release());
}

std::shared_ptr<const RemoteTrack> RemoteTrack::Builder::build() {
    return release();
}

std::shared_ptr<Track> RemoteTrack::Builder::create() {
    return std::make_shared<RemoteTrack>();
}

}  // namespace Music
