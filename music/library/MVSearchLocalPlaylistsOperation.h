#pragma once

#include "music/library/LocalPlaylistInfo.h"
#include "toolkit/Operation.h"

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The common run of the playlist searches: each search walks its source and
// hands every playlist to addFoundPlaylist, which delivers it at once through
// the playlists-found callback, on the search's thread.
class MVSearchLocalPlaylistsOperation : public Operation {
public:
    // The records are handed over: a large library's entries are many, and
    // each would otherwise be copied once more on the search's thread.
    using PlaylistsFoundCallback =
        std::function<void(const std::shared_ptr<Operation>&, std::vector<Music::LocalPlaylistInfo>&&)>;

    // Replaces the callback; set it before the operation is queued.
    void setPlaylistsFoundCallback(const PlaylistsFoundCallback& callback);

    // The identity text of every playlist accepted during the run, also those
    // that were never delivered.
    std::set<std::string> foundIdentities() const;

    // A Music::PlaylistSourceType value.
    virtual int sourceType() const = 0;

protected:
    MVSearchLocalPlaylistsOperation();

    void main() override;

    // Walks the source and hands every playlist to addFoundPlaylist.
    virtual void search() = 0;

    // Ignores a record that names no playlist, and everything once cancelled.
    // Takes the record by value, so that a search that hands over its own
    // (a playlist of thousands of tracks) has it moved, not copied.
    virtual void addFoundPlaylist(Music::LocalPlaylistInfo playlist);

    // True when the path's extension, lower-cased, is one of the set.
    static bool hasExtension(const std::string& path, const std::set<std::string>& extensions);

private:
    void flush();

    mutable std::recursive_mutex mutex_;
    std::vector<Music::LocalPlaylistInfo> foundPlaylists_;
    PlaylistsFoundCallback playlistsFoundCallback_;
    std::set<std::string> foundIdentities_;
};
