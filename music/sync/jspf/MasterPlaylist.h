#pragma once

#include <string>
#include <vector>

namespace Music {

// The watch's list of its playlists, as its master playlist file holds it.
struct MasterPlaylist {
    struct Entry {
        // The playlist's name.
        std::string title;
        // Absolute path of the playlist file on the watch.
        std::string path;
        // Identifier of that playlist document.
        std::string identifier;

        // An entry without a real path stands for no playlist.
        bool isNone() const { return path.empty() || path == "/"; }
    };

    std::vector<Entry> entries;
};

}  // namespace Music
