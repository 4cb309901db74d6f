#pragma once

#include "music/library/MVITunesPlaylist.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Reads the iTunes library's XML export (a property list) into its track and
// playlist tables, and builds the playlists worth offering from them. The
// export is read as a stream: of a library with many thousand tracks only
// the tables stay in memory, and of each track only what a playlist offers.
class MVITunesLibrary {
public:
    using Dictionary = MVITunesPlaylist::Dictionary;

    MVITunesLibrary() = default;
    MVITunesLibrary(const MVITunesLibrary&) = delete;
    MVITunesLibrary& operator=(const MVITunesLibrary&) = delete;

    // False, with the tables as they were, when the file cannot be read or
    // is no XML; a file without "Tracks" or "Playlists" gives empty tables.
    bool load(const std::string& path);

    // Hands the playlists that pass MVITunesPlaylist's filters to visit one
    // by one, ordered by their "Playlist ID" text, until visit answers
    // false; they stay valid after the library is gone.
    void visitPlaylists(const std::function<bool(std::unique_ptr<MVITunesPlaylist>)>& visit) const;

    // Track id -> the track, for the tracks that a playlist can offer.
    MVITunesPlaylist::TrackTable tracks;
    // "Playlist ID" -> the playlist's dictionary.
    std::map<std::string, Dictionary> playlists;
    // "Playlist ID" -> the track ids of its items, in file order.
    std::map<std::string, std::vector<std::string>> playlistItems;
};
