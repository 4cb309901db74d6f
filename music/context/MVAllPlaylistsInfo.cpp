/*
 * Looks up playlists of the merged view by identity and wraps a found one in a new item. The item
 * lookup goes through the playlist lookup, so both come back empty for the same identities. The
 * content is const, so no lookup takes a lock.
 */
#include "music/context/MVAllPlaylistsInfo.h"

#include "music/context/MVPlaylistItem.h"

std::shared_ptr<MVUniversalPlaylist> MVAllPlaylistsInfo::playlistForIdentity(const std::string& identity) const {
    if (identity.empty())
        return nullptr;
    const auto found = content_.playlistMap.find(identity);
    return found == content_.playlistMap.end() ? nullptr : found->second;
}

std::shared_ptr<MVPlaylistItem> MVAllPlaylistsInfo::itemForIdentity(const std::string& identity) const {
    std::shared_ptr<MVUniversalPlaylist> playlist = playlistForIdentity(identity);
    if (!playlist)
        return nullptr;
    // A playlist without an entry here gets an empty optional in place of a folder.
    const auto unread = content_.unreadFolderOf.find(identity);
    return std::make_shared<MVPlaylistItem>(
        std::move(playlist), content_.context, content_.storageInfo,
        unread == content_.unreadFolderOf.end() ? std::nullopt : std::make_optional(unread->second));
}

std::vector<Music::UnreadFolders::Folder> MVAllPlaylistsInfo::unreadFolders() const {
    return content_.unreadFolders ? content_.unreadFolders->foldersWithReasons()
                                  : std::vector<Music::UnreadFolders::Folder>();
}
