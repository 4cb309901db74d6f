#pragma once

#include "music/library/MVITunesPlaylist.h"

#include <cstddef>
#include <set>

namespace itunestest {

// Adds up what the entries of playlists built from one library hold: a
// pointer each, and each track they name once with its texts, however many
// entries name it. The playlists must outlive the count.
class EntryBytes {
public:
    void add(const MVITunesPlaylist& playlist) {
        for (const auto& track : playlist.tracks()) {
            bytes_ += sizeof(track);
            if (tracks_.insert(track.get()).second)
                bytes_ += sizeof(MVITunesTrack) + track->persistentId.size() + track->name().size() +
                          track->artist().size() + track->album().size() + track->location().size();
        }
    }

    std::size_t bytes() const { return bytes_; }
    std::size_t tracks() const { return tracks_.size(); }

private:
    std::set<const MVITunesTrack*> tracks_;
    std::size_t bytes_ = 0;
};

}  // namespace itunestest
