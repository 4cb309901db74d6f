/*
 * Measures and filters playlists of the watch and builds new ones from them. Results are shared as
 * pointers to const, so a change means a copy made through the builder, which holds the one
 * playlist still open to writing. The filter collects the entries to keep in a local playlist and
 * has them put in place of the original's in such a copy.
 */
#include "music/library/RemotePlaylist.h"

#include <set>
#include <utility>

namespace Music {

int64_t RemotePlaylist::sizeInBytes() const {
    int64_t total = 0;
    std::set<std::string> counted;
    for (const RemoteTrackPtr& track : tracks) {
        // The state is tested first, so a missing track does not enter its path in the set and
        // cannot hide a present one of the same path. Two present tracks at one path with size 500
        // add 500, not 1000.
        if (track->state != RemoteTrack::Present || !counted.insert(track->path).second)
            continue;
        if (track->sizeInBytes() > 0 && __builtin_add_overflow(total, track->sizeInBytes(), &total))
            return 0;
    }
    return total;
}

std::shared_ptr<const RemotePlaylist> RemotePlaylist::fromPlaylist(const std::shared_ptr<const RemotePlaylist>& input) {
    if (!input)
        return nullptr;

    RemotePlaylist fresh;
    bool leftOut = false;
    bool kept = false;
    for (const ItemPtr& item : input->items) {
        RemoteTrackPtr track;
        if (item->track) {
            if (item->track->state == RemoteTrack::Present) {
                track = item->track;
                kept = true;
            } else {
                leftOut = true;
            }
        }
        // An entry whose file is missing is passed on under its own key with a null track, as is
        // an entry that had none.
        fresh.addItem(item->id.key, track);
    }

    // Also the answer for a playlist without entries, or whose entries all lack a track.
    if (!kept)
        return nullptr;
    if (!leftOut)
        return input;
    return withEntriesOf(input, std::move(fresh));
}

std::shared_ptr<const RemotePlaylist> RemotePlaylist::withEntriesOf(const std::shared_ptr<const RemotePlaylist>& playlist,
                                                                    RemotePlaylist&& content) {
    Builder builder(playlist);
    std::shared_ptr<RemotePlaylist> result = builder.playlist();
    // The entries, the tracks, both position maps and the counters describe one another, so all
    // five are taken from the same content; one left behind would refer to the old entries.
    result->items = std::move(content.items);
    result->tracks = std::move(content.tracks);
    result->trackPositions = std::move(content.trackPositions);
    result->idPositions = std::move(content.idPositions);
    result->nextCounters = std::move(content.nextCounters);
    return builder.build();
}

RemotePlaylist::Builder::Builder(const std::shared_ptr<const RemotePlaylist>& other) {
    if (!other)
        return;
    copyDescriptionFrom(other);
    std::shared_ptr<RemotePlaylist> result = playlist();
    result->items = other->items;
    result->tracks = other->tracks;
    result->trackPositions = other->trackPositions;
    result->idPositions = other->idPositions;
    result->nextCounters = other->nextCounters;
    result->remotePath = other->remotePath;
}

RemotePlaylist::Builder::Builder(const std::shared_ptr<const Playlist>& other) {
    copyDescriptionFrom(other);
}

std::shared_ptr<RemotePlaylist> RemotePlaylist::Builder::playlist() {
    // The cast holds because create() below makes a RemotePlaylist; a subclass that overrides it
    // must make one too.
    return std::static_pointer_cast<RemotePlaylist>(Playlist::Builder::playlist());
}

std::shared_ptr<const RemotePlaylist> RemotePlaylist::Builder::current() {
    return playlist();
}

void RemotePlaylist::Builder::setRemotePath(const std::string& path) {
    playlist()->remotePath = path;
}

void RemotePlaylist::Builder::clearContent() {
    const std::shared_ptr<RemotePlaylist> result = playlist();
    result->items.clear();
    result->tracks.clear();
    result->trackPositions.clear();
    result->idPositions.clear();
    result->nextCounters.clear();
}

std::shared_ptr<const RemotePlaylist> RemotePlaylist::Builder::build() {
    return std::static_pointer_cast<RemotePlaylist>(finish());
}

std::shared_ptr<Playlist> RemotePlaylist::Builder::create() {
    return std::make_shared<RemotePlaylist>();
}

}  // namespace Music
