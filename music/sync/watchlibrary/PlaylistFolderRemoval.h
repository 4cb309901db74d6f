#pragma once

#include "webdav/Client.h"
#include "webdav/FolderContent.h"
#include "webdav/Path.h"
#include "webdav/Result.h"

#include <cstdint>
#include <memory>

namespace Music {

// Takes a playlist's folder off the watch in the one order that never leaves
// a playlist naming files that are gone: its playlist file first, then the
// other files, then the folder. The first step the watch does not carry out
// ends the removal; what it leaves is said, so that the library knows
// whether the playlist is still there and what the watch still holds
// outside any playlist.
class PlaylistFolderRemoval {
public:
    // The playlist file of a playlist folder of the music root.
    explicit PlaylistFolderRemoval(const WebDav::Path& playlistFile);

    // Lists the folder itself after the playlist file went.
    WebDav::Result<> run(WebDav::Client& client);
    // With the folder's listing as read before.
    WebDav::Result<> run(WebDav::Client& client, const std::shared_ptr<WebDav::FolderContent>& listing);

    // The playlist file is gone: the playlist is no longer on the watch,
    // whatever the rest of the removal did.
    bool playlistFileGone() const { return playlistFileGone_; }
    // The bytes of the listed files the watch still holds, known from the
    // listing; a folder that could not be listed counts none.
    uint64_t strayBytes() const { return strayBytes_; }

private:
    WebDav::Result<> removeListed(WebDav::Client& client, const WebDav::FolderContent& listing);

    WebDav::Path playlistFile_;
    bool playlistFileGone_ = false;
    uint64_t strayBytes_ = 0;
};

}  // namespace Music
