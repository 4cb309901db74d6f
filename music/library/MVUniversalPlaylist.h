#pragma once

#include "music/library/MVUniversalPlaylistSyncOperation.h"
#include "music/library/MVUniversalPlaylistTrack.h"
#include "music/library/MergedPlaylist.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The music window's view of one merged playlist and its tracks. The track
// views are made when first asked for; the list of playlists reads only the
// count and the flags, which the merge's entries give.
class MVUniversalPlaylist {
public:
    // Nothing for an empty merged playlist.
    static std::shared_ptr<MVUniversalPlaylist> create(bool creatorFlag,
                                                       const std::shared_ptr<Music::MergedPlaylist>& mergedPlaylist,
                                                       const std::shared_ptr<MVUniversalPlaylistSyncOperation>& syncOperation);

    // Throws std::runtime_error("Merged playlist is not valid") for an empty
    // merged playlist.
    MVUniversalPlaylist(bool creatorFlag, const std::shared_ptr<Music::MergedPlaylist>& mergedPlaylist,
                        const std::shared_ptr<MVUniversalPlaylistSyncOperation>& syncOperation);
    MVUniversalPlaylist(const MVUniversalPlaylist&) = delete;
    MVUniversalPlaylist& operator=(const MVUniversalPlaylist&) = delete;

    std::string identity() const { return identity_; }
    // The local playlist's name, else the remote one's.
    std::string name() const;
    // The views stay valid as long as this playlist view lives.
    std::vector<MVUniversalPlaylistTrack*> tracks() const;
    // How many views tracks() gives, without making them.
    size_t trackCount() const { return trackCount_; }

    std::shared_ptr<Music::MergedPlaylist> mergedPlaylist() const { return mergedPlaylist_; }
    std::shared_ptr<MVUniversalPlaylistSyncOperation> syncOperation() const { return syncOperation_; }
    // Some track has a local problem (its local state is not 0).
    bool hasInvalidLocalTracks() const { return hasInvalidLocalTracks_; }
    // Some track has no valid copy on the watch.
    bool hasMissingRemoteTracks() const { return hasMissingRemoteTracks_; }
    // Passed in by the creator and read back by the music window.
    bool creatorFlag() const { return creatorFlag_; }

private:
    bool hasView(bool hasLocalTrack) const;

    std::shared_ptr<Music::MergedPlaylist> mergedPlaylist_;
    std::shared_ptr<MVUniversalPlaylistSyncOperation> syncOperation_;
    std::string identity_;
    size_t trackCount_ = 0;
    mutable std::once_flag tracksMade_;
    mutable std::vector<std::unique_ptr<MVUniversalPlaylistTrack>> tracks_;
    bool hasInvalidLocalTracks_ = false;
    bool hasMissingRemoteTracks_ = false;
    bool creatorFlag_ = false;
};
