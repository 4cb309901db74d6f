#pragma once

#include "music/library/RemotePlaylist.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Music {

class RemotePlaylistUpdater;
class UnreadPlaylists;

// The copies of a playlist held in several folders that the last reading's
// merge let go, and whether the master named each. One the watch keeps does
// not stand for its playlist in place of the copy that stays, and goes back
// into the master only where the master named it, and not as a new copy
// (RemotePlaylistUpdater::isNewCopy): named anew, it would outrank the named
// copy at the next reading.
class DroppedCopies {
public:
    // By playlist file path, in byte order.
    using Updaters = std::map<std::string, std::shared_ptr<RemotePlaylistUpdater>>;
    // By key, as DuplicatePlaylists::keyOf gives it.
    using PlaylistMap = std::map<std::string, std::shared_ptr<const RemotePlaylist>>;

    // Merges the copies of each playlist the updaters hold in several
    // folders read whole (named: the files the master names) and notes
    // those that go, which it gives in path order.
    std::vector<std::string> merge(const Updaters& updaters, const UnreadPlaylists& unread,
                                   const std::set<std::string>& named);
    void clear() { files_.clear(); }
    // Whether the merge let the file's copy go.
    bool contains(const std::string& file) const { return files_.count(file) != 0; }
    // Whether the file's copy may go back into the master: the merge kept
    // it, or the master named it.
    bool mayReturnToMaster(const std::string& file) const;

    // Whether another playlist file holds the playlist of this one too.
    static bool heldElsewhere(const Updaters& updaters, const std::string& file, const RemotePlaylist& playlist);
    // The playlist files whose playlist another file holds too, as the
    // loaded playlists by key (shown) show that other one: copies the watch
    // kept, its removal refused or put off. Their bytes, by file.
    static std::map<std::string, uint64_t> hiddenCopies(const Updaters& updaters, const PlaylistMap& shown);

private:
    // Whether the master named each, by file.
    std::map<std::string, bool> files_;
};

}  // namespace Music
