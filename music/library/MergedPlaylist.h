#pragma once

#include "music/library/LocalPlaylist.h"
#include "music/library/MergedTrack.h"
#include "music/library/RemotePlaylist.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Music {

// A local playlist paired with the watch's playlist of the same identity.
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

    // Nothing when both are empty, or when their identities differ (they are
    // not copies of one playlist).
    static std::shared_ptr<MergedPlaylist> create(const std::shared_ptr<const LocalPlaylist>& local,
                                                  const std::shared_ptr<const RemotePlaylist>& remote);

    int64_t localSizeInBytes() const;
    int64_t remoteSizeInBytes() const;
    // Local size minus remote size (negative when the watch's copy is larger);
    // 0 when there is nothing to do.
    int64_t bytesToTransfer() const;
    bool isSyncable() const;
    bool hasRemote() const { return remote != nullptr; }
    // The local playlist's identity, else the remote one's.
    std::string identity() const;

    std::shared_ptr<const LocalPlaylist> local;
    std::shared_ptr<const RemotePlaylist> remote;
    int state = InSync;
    // The entries only on the watch (in the watch's order), then all local
    // entries (in the local order).
    std::vector<std::shared_ptr<MergedTrack>> tracks;

private:
    void mergeLocalOnly();
    void mergeRemoteOnly();
    void mergeBoth();
};

}  // namespace Music
