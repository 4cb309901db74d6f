#pragma once

#include "music/library/LocalPlaylist.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/watchlibrary/UnreadFolders.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class MVMusicContext;
class MVPlaylistItem;

namespace Music {
class StorageInfo;
class SyncServiceOperation;
}  // namespace Music

// One merged view of the local playlists and the watch's playlists, built by
// the all-playlists loader and never changed afterwards, so that any thread
// may read it. Every accessor returns a copy.
class MVAllPlaylistsInfo {
public:
    using PlaylistMap = std::map<std::string, std::shared_ptr<MVUniversalPlaylist>>;
    using Playlists = std::vector<std::shared_ptr<MVUniversalPlaylist>>;

    // What the music window hands to the playlists sync manager. A removal
    // of a copy with no path is an untick no reading could confirm yet (a
    // folder left unread may hold the playlist): a run takes off the copy
    // its own reading finds, and such removals come only beside other work.
    struct SyncLists {
        std::vector<std::shared_ptr<const Music::RemotePlaylist>> playlistsToDelete;
        std::vector<std::shared_ptr<const Music::LocalPlaylist>> playlistsToUpload;
    };

    struct Content {
        MVMusicContext* context = nullptr;
        PlaylistMap playlistMap;
        // The listed playlists in listed order; it seeds the next load's order.
        std::vector<std::string> listedIdentities;
        // Every merged playlist in table order.
        Playlists playlists;
        // Listed, not deselected playlists on the watch, then those only on
        // the computer with something to send.
        Playlists storagePlaylists;
        // Playlists on the watch whose local copy changed and is ready.
        Playlists playlistsToSelect;
        // Playlists whose pending choice has become pointless.
        Playlists playlistsToReset;
        // The same for identities the view has no playlist of: unticks of
        // copies another computer sent, which the watch no longer holds.
        std::vector<std::string> identitiesToReset;
        SyncLists syncLists;
        // Empty without device data.
        std::shared_ptr<const Music::StorageInfo> storageInfo;
        std::shared_ptr<Music::SyncServiceOperation> currentOperation;
        // The identity of the current operation's playlist; empty without one.
        std::string currentOperationIdentity;
        // The playlists not shown on the watch that a folder there that could
        // not be read may hold, and those shown as the library knew them
        // before, in such a folder, each with that folder.
        std::map<std::string, Music::UnreadFolders::Folder> unreadFolderOf;
        // The playlist folders on the watch the reading could not read; none
        // when it read every one.
        std::shared_ptr<const Music::UnreadFolders> unreadFolders;
    };

    explicit MVAllPlaylistsInfo(Content content) : content_(std::move(content)) {}
    MVAllPlaylistsInfo(const MVAllPlaylistsInfo&) = delete;
    MVAllPlaylistsInfo& operator=(const MVAllPlaylistsInfo&) = delete;

    MVMusicContext* context() const { return content_.context; }
    PlaylistMap playlistMap() const { return content_.playlistMap; }
    // Empty for an empty identity or one the view does not hold.
    std::shared_ptr<MVUniversalPlaylist> playlistForIdentity(const std::string& identity) const;
    // A new item on every call; empty where playlistForIdentity is.
    std::shared_ptr<MVPlaylistItem> itemForIdentity(const std::string& identity) const;
    Playlists playlists() const { return content_.playlists; }
    Playlists storagePlaylists() const { return content_.storagePlaylists; }
    Playlists playlistsToSelect() const { return content_.playlistsToSelect; }
    Playlists playlistsToReset() const { return content_.playlistsToReset; }
    std::vector<std::string> identitiesToReset() const { return content_.identitiesToReset; }
    SyncLists syncLists() const { return content_.syncLists; }
    std::vector<std::string> listedIdentities() const { return content_.listedIdentities; }
    std::shared_ptr<const Music::StorageInfo> storageInfo() const { return content_.storageInfo; }
    std::shared_ptr<Music::SyncServiceOperation> currentOperation() const { return content_.currentOperation; }
    std::string currentOperationIdentity() const { return content_.currentOperationIdentity; }
    // Each folder on the watch the reading could not read, in path order,
    // with why.
    std::vector<Music::UnreadFolders::Folder> unreadFolders() const;

private:
    const Content content_;
};
