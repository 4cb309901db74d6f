#pragma once

#include "music/library/MVITunesPlaylist.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

// Reads the iTunes library's XML export (a property list) into its track and
// playlist tables, and builds the playlists worth offering from them.
class MVITunesLibrary {
public:
    using Dictionary = std::map<std::string, std::string>;

    MVITunesLibrary() = default;
    MVITunesLibrary(const MVITunesLibrary&) = delete;
    MVITunesLibrary& operator=(const MVITunesLibrary&) = delete;

    // False, with the tables as they were, when the file cannot be read or
    // is no XML; a file without "Tracks" or "Playlists" gives empty tables.
    bool load(const std::string& path);

    // The playlists that pass MVITunesPlaylist's filters, ordered by their
    // "Playlist ID" text; they stay valid after the library is gone.
    std::vector<std::unique_ptr<MVITunesPlaylist>> playlistList() const;

    // Track id -> the track's dictionary.
    std::map<std::string, Dictionary> tracks;
    // "Playlist ID" -> the playlist's dictionary.
    std::map<std::string, Dictionary> playlists;
    // "Playlist ID" -> the track ids of its items, in file order.
    std::map<std::string, std::vector<std::string>> playlistItems;

private:
    // Fills the track table and answers the file's element that holds it.
    pugi::xml_node readTracks(const pugi::xml_node& root);
    // Fills the playlist tables, not looking inside the track table.
    void readPlaylists(const pugi::xml_node& root, const pugi::xml_node& trackTable);
    void collectDictionary(const pugi::xml_node& dict, Dictionary& into) const;
};
