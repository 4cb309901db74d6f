#pragma once

#include "music/library/RemotePlaylist.h"
#include "webdav/Error.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace Music {

// The watch's library as the last reading and the writes since left it: what
// the watch's files hold, not what the program still means to write.
struct LibraryReadBack {
    // By identity, as PersonalMusicCache::PlaylistMap keys them.
    using PlaylistMap = std::map<std::string, std::shared_ptr<const RemotePlaylist>>;

    // A reading of the whole library went through, and no lost link cut
    // the writes since.
    bool read = false;
    // The playlist files whose folders could not be read: what they hold is
    // unknown.
    std::set<std::string> unreadFiles;
    // The playlists the watch's playlist files hold.
    PlaylistMap playlists;
    // The keys of those the watch's master playlist names.
    std::set<std::string> named;
    // The master playlist names exactly the playlist files the folders hold;
    // one the last save could not write as meant agrees with nothing.
    bool masterAgrees = false;
    // The all-tracks playlist lists exactly the tracks of those playlists.
    bool allTracksAgrees = false;
    // The watch's answer to the first library step it did not carry out.
    std::optional<WebDav::Error> refusal;
    // The bytes of the files the watch holds outside any playlist: one bad
    // file does not stop the library, its room is only reserved. Those of
    // the hidden copies count too.
    uint64_t strayBytes = 0;
    // The playlist files that hold a playlist another file holds too: the
    // watch kept them, and the playlists by key show only the other.
    std::set<std::string> hiddenCopies;
    // The files whose delete the watch answered with a failure and that no
    // listing since showed gone or still there: their bytes are reserved,
    // and the next reading settles them.
    std::set<std::string> filesInDoubt;
};

}  // namespace Music
