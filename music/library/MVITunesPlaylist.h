#pragma once

#include "music/library/MVITunesTrack.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One playlist of the iTunes library worth offering, with its audio-file
// tracks in playlist order. Its entries hold the table's tracks: all the
// entries that name one track, in any playlist of the table, share it, so
// that what they hold stays in proportion to the export however often they
// repeat a track.
class MVITunesPlaylist {
public:
    using Dictionary = std::map<std::string, std::string>;
    using TrackPtr = std::shared_ptr<const MVITunesTrack>;
    // Track id -> the track, for the tracks that a playlist can offer.
    using TrackTable = std::unordered_map<std::string, TrackPtr>;

    // The playlist of a dictionary of the library's playlist table with the
    // track ids of its items; none for the master playlist, folders,
    // invisible and special playlists, and one whose persistent id is empty
    // or longer than any real id.
    static std::unique_ptr<MVITunesPlaylist> create(const TrackTable& tracks,
                                                    const Dictionary& dictionary,
                                                    const std::vector<std::string>& itemIds);

    std::string name() const { return name_; }
    const std::vector<TrackPtr>& tracks() const { return tracks_; }

    std::string persistentId;

private:
    MVITunesPlaylist() = default;

    std::string name_;
    std::vector<TrackPtr> tracks_;
};
