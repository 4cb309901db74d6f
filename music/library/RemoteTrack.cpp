/*
 * Builds a watch track field by field: the setters write to the track that the base builder holds,
 * and build() or release() gives it away. The casts rely on create() making a RemoteTrack.
 */
#include "music/library/RemoteTrack.h"

namespace Music {

RemoteTrack::Builder::Builder(const Track& other) {
    track()->metadata = other.metadata;
}

std::shared_ptr<RemoteTrack> RemoteTrack::Builder::track() {
    return std::static_pointer_cast<RemoteTrack>(Track::Builder::track());
}

std::shared_ptr<const RemoteTrack> RemoteTrack::Builder::current() {
    return track();
}

std::shared_ptr<RemoteTrack> RemoteTrack::Builder::release() {
    return std::static_pointer_cast<RemoteTrack>(Track::Builder::release());
}

void RemoteTrack::Builder::setKey(const SharedText& key) {
    track()->trackId = key;
}

void RemoteTrack::Builder::setPath(const SharedText& path, bool present) {
    const std::shared_ptr<RemoteTrack> remote = track();
    remote->path = path;
    // The path is stored even when the file counts as missing. Found at "/", a track is still
    // Missing.
    remote->state = present && !path.empty() && path != "/" ? Present : Missing;
}

void RemoteTrack::Builder::setSize(int64_t bytes) {
    track()->size = bytes;
}

std::shared_ptr<const RemoteTrack> RemoteTrack::Builder::build() {
    return release();
}

std::shared_ptr<Track> RemoteTrack::Builder::create() {
    return std::make_shared<RemoteTrack>();
}

}  // namespace Music
