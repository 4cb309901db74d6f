#pragma once

#include "music/library/MVITunesTrack.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One playlist of the iTunes library worth offering, with its audio-file
// tracks in playlist order. A track listed in two playlists exists in each.
class MVITunesPlaylist {
public:
    using Dictionary = std::map<std::string, std::string>;
    // Track id -> the track, for the tracks that a playlist can offer.
    using TrackTable = std::unordered_map<std::string, MVITunesTrack>;

    // The playlist of a dictionary of the library's playlist table with the
    // track ids of its items, each item a new copy of its track; none for
    // the master playlist, folders, invisible and special playlists, and one
    // without a persistent id.
    static std::unique_ptr<MVITunesPlaylist> create(const TrackTable& tracks,
                                                    const Dictionary& dictionary,
                                                    const std::vector<std::string>& itemIds);

    std::string name() const { return name_; }
    std::vector<std::shared_ptr<MVITunesTrack>> tracks() const { return tracks_; }

    std::string persistentId;

private:
    MVITunesPlaylist() = default;

    std::string name_;
    std::vector<std::shared_ptr<MVITunesTrack>> tracks_;
};
