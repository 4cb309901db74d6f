#pragma once

#include "music/library/RemotePlaylist.h"
#include "webdav/Client.h"
#include "webdav/FolderContent.h"
#include "webdav/Path.h"
#include "webdav/Result.h"

#include <memory>
#include <set>
#include <string>

namespace Music {

class KnownPlaylistFile;
class PlaylistFolderAccount;

// Takes out of a playlist's folder what the library does not keep there:
// the files its playlist does not use, or the whole folder. What the watch
// keeps is noted in the knowledge of the file and the folder's account it is
// given, and whether it kept the playlist file is said.
class PlaylistFolderCleaner {
public:
    PlaylistFolderCleaner(const WebDav::Path& playlistFile, KnownPlaylistFile& file, PlaylistFolderAccount& folder);

    // After a reading with this listing: deletes every listed child the
    // loaded playlist does not use; without a loaded playlist, the whole
    // folder. readPlaylist: the file held a playlist as read, which stays
    // the library's when the watch keeps the file.
    WebDav::Result<> clean(WebDav::Client& client, const std::shared_ptr<WebDav::FolderContent>& listing,
                           const std::shared_ptr<const RemotePlaylist>& loaded, bool readPlaylist);
    // Removes the folder of a playlist no longer desired; an error when the
    // watch keeps the playlist file, or the work ends.
    WebDav::Result<> removeFolder(WebDav::Client& client);

    // The watch keeps the playlist file the removal was to take: the
    // library holds what it lists, and is not whole, until a reading sees
    // it go.
    bool keptPlaylistFile() const { return keptPlaylistFile_; }
    // The files of the folder whose delete the watch carried out in the
    // last removal of the folder.
    const std::set<std::string>& removedFiles() const { return removedFiles_; }

private:
    WebDav::Path playlistFile_;
    KnownPlaylistFile& file_;
    PlaylistFolderAccount& folder_;
    bool keptPlaylistFile_ = false;
    std::set<std::string> removedFiles_;
};

}  // namespace Music
