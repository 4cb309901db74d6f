#pragma once

#include "music/context/MVPlaylistItemRules.h"
#include "music/sync/watchlibrary/UnreadFolders.h"

#include <memory>
#include <optional>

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
    // without device data. So is the folder on the watch that could not be
    // read that may hold the playlist; none when no such folder may.
    MVPlaylistItem(std::shared_ptr<MVUniversalPlaylist> playlist, MVMusicContext* context,
                   std::shared_ptr<const Music::StorageInfo> storageInfo,
                   std::optional<Music::UnreadFolders::Folder> unreadFolder = std::nullopt);

    std::shared_ptr<MVUniversalPlaylist> playlist() const { return playlist_; }
    MVPlaylistSyncStatusCode syncStatus() const;
    // What the check button does in the status; empty when it does nothing.
    // The action holds the context and the identity, not the item, and acts
    // on what they hold when it is run.
    std::shared_ptr<MVAction> toggleAction(int status) const;
    MVPlaylistNote note() const;
    // What the row waits for of unreadFolder in the status.
    MVUnreadFolderNote unreadFolderNote(int status) const;
    const std::optional<Music::UnreadFolders::Folder>& unreadFolder() const { return unreadFolder_; }
    bool canSelect() const;
    bool canDeselect() const;

private:
    MVPlaylistItemRules::Facts facts() const;

    const std::shared_ptr<MVUniversalPlaylist> playlist_;
    MVMusicContext* const context_;
    const std::shared_ptr<const Music::StorageInfo> storageInfo_;
    const std::optional<Music::UnreadFolders::Folder> unreadFolder_;
};
