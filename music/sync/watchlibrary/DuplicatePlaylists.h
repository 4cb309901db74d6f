#pragma once

#include "music/library/RemotePlaylist.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace Music {

// Which copies go of a playlist the watch holds in several folders. Only
// copies of one valid identity are one playlist: a file without an identity,
// or with an empty device or id, names no playlist to merge with, and two
// such files are two playlists. Only copies read whole in the same reading
// are weighed; a folder that could not be read may hold the better copy. Of
// one playlist a copy the watch held before stays before one the library
// made where its readings found none (answers that hid the first copy made
// the second, and its master entry, which names only it); then the copy the
// master names before one it does not name (a folder outside the master is
// no proof of being the user's), then the one with more tracks present, then
// the first in path order.
class DuplicatePlaylists {
public:
    // A copy read whole, in path order; newCopy: the library made it where
    // its readings found none (RemotePlaylistUpdater::isNewCopy).
    void add(const std::string& file, const RemotePlaylist& playlist, bool named, bool newCopy);
    // The playlist files of the copies that go, in path order.
    std::vector<std::string> extra() const;

    // Whether the identity names one playlist, of which another file can be
    // a copy.
    static bool namesOnePlaylist(const PlaylistIdentity& identity);
    // The key of the playlist held in the file among the library's playlists
    // by key: its identity where that names one playlist, else the file.
    static std::string keyOf(const std::string& file, const RemotePlaylist& playlist);

private:
    struct Copy {
        std::string file;
        bool original = true;
        bool named = false;
        size_t present = 0;
    };
    static bool outranks(const Copy& a, const Copy& b);

    // The copy that stays, by identity.
    std::map<std::string, Copy> kept_;
    std::vector<std::string> extra_;
};

}  // namespace Music
