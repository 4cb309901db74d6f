#pragma once

#include "music/library/LocalPlaylist.h"
#include "music/library/MergedTrack.h"
#include "music/library/RemotePlaylist.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Music {

// A local playlist paired with the watch's playlist of the same identity.
// The merge classifies every entry when the playlist is made, but makes the
// entries' MergedTrack objects only when they are first asked for: a list of
// all playlists needs the states and counts, not an object per entry.
class MergedPlaylist {
public:
    enum State : int {
        // The watch's playlist equals the local one.
        InSync = 0,
        // No copy on the watch, and at least one track can be sent.
        LocalOnly = 1,
        // Both sides exist and differ (name, entries, order or track content).
        Modified = 2,
        // Only on the watch.
        RemoteOnly = 3,
        // Local only, and no track can be sent.
        NothingToSync = 4,
    };

    // What the merge made of one entry: where its items are and the states
    // of its merged track.
    struct Entry {
        // Positions in the local and the remote playlist's items; -1 for none.
        int localItem = -1;
        int remoteItem = -1;
        // The merged track has a local track.
        bool hasLocalTrack = false;
        MergedTrack::States states;
    };

    // Nothing when both are empty, or when their identities differ (they are
    // not copies of one playlist).
    static std::shared_ptr<MergedPlaylist> create(const std::shared_ptr<const LocalPlaylist>& local,
                                                  const std::shared_ptr<const RemotePlaylist>& remote);
    // A local playlist that a sync sent in vain, of which the watch kept
    // nothing: merged as without a watch copy, but each entry that could be
    // sent is missing on the watch, as in a copy that lists it without its
    // file. Nothing without a local playlist.
    static std::shared_ptr<MergedPlaylist> createUnreceived(const std::shared_ptr<const LocalPlaylist>& local);

    MergedPlaylist() = default;
    MergedPlaylist(const MergedPlaylist&) = delete;
    MergedPlaylist& operator=(const MergedPlaylist&) = delete;

    int64_t localSizeInBytes() const;
    int64_t remoteSizeInBytes() const;
    // Local size minus remote size (negative when the watch's copy is larger);
    // 0 when there is nothing to do.
    int64_t bytesToTransfer() const;
    bool isSyncable() const;
    bool hasRemote() const { return remote != nullptr; }
    // The local playlist's identity, else the remote one's.
    std::string identity() const;

    // One merged track per entry, in the order of entries(); made at the first
    // call, from any thread, and kept.
    const std::vector<std::shared_ptr<MergedTrack>>& tracks() const;
    // The entries only on the watch (in the watch's order), then all local
    // entries (in the local order).
    const std::vector<Entry>& entries() const { return entries_; }

    std::shared_ptr<const LocalPlaylist> local;
    std::shared_ptr<const RemotePlaylist> remote;
    int state = InSync;
    // Made by createUnreceived.
    bool unreceived = false;

private:
    void mergeLocalOnly();
    void mergeRemoteOnly();
    void mergeBoth();

    std::vector<Entry> entries_;
    mutable std::once_flag tracksMade_;
    mutable std::vector<std::shared_ptr<MergedTrack>> tracks_;
};

}  // namespace Music
