#pragma once

#include "music/context/MVPlaylistItemRules.h"

#include <memory>

class MVAction;
class MVMusicContext;
class MVUniversalPlaylist;

namespace Music {
class StorageInfo;
}

// One row of the playlists: its sync status, note and check-button action,
// worked out from the merged playlist and what the music context knows now.
class MVPlaylistItem {
public:
    // The storage figures are those of the view the item comes from; empty
    // without device data. So is whether a folder on the watch that could
    // not be read may hold the playlist.
    MVPlaylistItem(std::shared_ptr<MVUniversalPlaylist> playlist, MVMusicContext* context,
                   std::shared_ptr<const Music::StorageInfo> storageInfo, bool mayBeInUnreadFolder = false);

    std::shared_ptr<MVUniversalPlaylist> playlist() const { return playlist_; }
    MVPlaylistSyncStatusCode syncStatus() const;
    // What the check button does in the status; empty when it does nothing.
    // The action holds the context and the identity, not the item, and acts
    // on what they hold when it is run.
    std::shared_ptr<MVAction> toggleAction(int status) const;
    MVPlaylistNote note() const;
    bool canSelect() const;
    bool canDeselect() const;

private:
    MVPlaylistItemRules::Facts facts() const;

    const std::shared_ptr<MVUniversalPlaylist> playlist_;
    MVMusicContext* const context_;
    const std::shared_ptr<const Music::StorageInfo> storageInfo_;
    const bool mayBeInUnreadFolder_;
};
