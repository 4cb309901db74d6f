#pragma once

#include "music/library/LocalPlaylist.h"
#include "music/library/PlaylistItemId.h"
#include "music/library/RemotePlaylist.h"

#include <memory>

namespace Music {

// One local entry paired with the watch's entry of the same item id.
class MergedTrack {
public:
    enum State : int {
        // The watch holds the entry with the same metadata and, when the local
        // track has been read, the same content key.
        InSync = 0,
        // The local track can be sent and the watch holds no usable copy.
        NeedsUpload = 1,
        // Both sides hold the entry, but metadata or content key differ.
        Modified = 2,
        // Only the watch's copy counts.
        RemoteOnly = 3,
        // A local-only entry whose file cannot be read.
        NotTransferable = 4,
    };

    // The states the factories give an entry, which a merged playlist works
    // out for all its entries before it makes any track.
    struct States {
        int state = InSync;
        int localState = 0;
        int remoteState = 0;
    };

    // Each returns nothing when it has no track to merge.
    static std::shared_ptr<MergedTrack> create(const PlaylistItemId& id, const LocalTrackPtr& local,
                                               const RemoteTrackPtr& remote);
    static std::shared_ptr<MergedTrack> createFromLocal(const LocalPlaylist::ItemPtr& item);
    static std::shared_ptr<MergedTrack> createFromRemote(const RemotePlaylist::ItemPtr& item);
    // A track whose states are already known.
    static std::shared_ptr<MergedTrack> create(const PlaylistItemId& id, const LocalTrackPtr& local,
                                               const RemoteTrackPtr& remote, const States& states);

    MergedTrack() = default;
    // What create makes, for a caller that holds its tracks itself.
    MergedTrack(PlaylistItemId id, LocalTrackPtr local, RemoteTrackPtr remote, const States& states);

    // The states of create: at least one track is present.
    static States statesOf(const LocalTrack* local, const RemoteTrack* remote);
    // The states of createFromLocal and createFromRemote.
    static States statesFromLocal(const LocalTrack& local);
    static States statesFromRemote(const RemoteTrack& remote);

    // The item id both entries share.
    PlaylistItemId id;
    LocalTrackPtr local;
    RemoteTrackPtr remote;
    int state = InSync;
    // The local track's state (LocalTrack::State).
    int localState = 0;
    // The remote track's state (0 when its file is on the watch).
    int remoteState = 0;
};

}  // namespace Music
