#pragma once

#include "music/library/RemotePlaylist.h"
#include "music/sync/tracker/StorageInfo.h"
#include "music/sync/watchlibrary/UnreadFolders.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace Music {

// What the screens know of the watch: its playlists and its storage figures.
// Never changed after creation; new figures make a new object.
struct DeviceData {
    // By playlist identity, as PersonalMusicCache::PlaylistMap keys them.
    using Playlists = std::map<std::string, std::shared_ptr<const RemotePlaylist>>;

    static std::shared_ptr<const DeviceData> create(Playlists playlists,
                                                    std::shared_ptr<const StorageInfo> storageInfo,
                                                    std::set<std::string> unnamed = {},
                                                    std::shared_ptr<const UnreadFolders> unread = nullptr) {
        return std::make_shared<const DeviceData>(
            DeviceData{std::move(playlists), std::move(storageInfo), std::move(unnamed), std::move(unread)});
    }

    const Playlists playlists;
    // Empty while the web API has not given the figures.
    const std::shared_ptr<const StorageInfo> storageInfo;
    // The identities of the playlists whose files the watch holds but its
    // master playlist does not name, or whose tracks its all-tracks playlist
    // does not all list, after a write of them the watch refused: their room
    // is taken, but the watch does not show them as they are, so the screens
    // take them for not there.
    const std::set<std::string> unnamed;
    // The playlist folders the reading could not read, or whose playlist
    // file a removal since left in doubt, and which playlists may be in
    // them: such a playlist is not shown on the watch, or shown only as the
    // library knew it before, but may well be there or gone. None when every
    // folder was read and no removal left such a file.
    const std::shared_ptr<const UnreadFolders> unread;
};

}  // namespace Music
