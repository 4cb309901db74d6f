#pragma once

#include "music/library/RemotePlaylist.h"
#include "webdav/Client.h"
#include "webdav/Path.h"
#include "webdav/Result.h"

#include <memory>
#include <vector>

namespace Music {

class KnownPlaylistFile;
class PlaylistFolderAccount;

// Writes a playlist file to the watch, and only where the watch holds no
// file the library has not read; what the write leaves the library knowing
// of the file and of its folder is noted in the knowledge and the account it
// is given.
class PlaylistFileWriter {
public:
    PlaylistFileWriter(const WebDav::Path& playlistFile, KnownPlaylistFile& file, PlaylistFolderAccount& folder);

    // Puts a document to the watch; a write the watch failed leaves the
    // file's copy in doubt until it is written again.
    WebDav::Result<> put(WebDav::Client& client, const std::vector<char>& data);
    // Lists the folder before a write, or makes it when missing, and counts
    // the files it holds that neither playlist lists.
    WebDav::Result<> listBeforeWrite(WebDav::Client& client, const std::shared_ptr<const RemotePlaylist>& loaded,
                                     const std::shared_ptr<const RemotePlaylist>& desired);
    // After a write of the playlist file that the watch answered with a
    // failure where the folder held none: whether the watch may hold the
    // file all the same, what was sent or the start of it, or cannot be
    // asked, or answers a body the listing's length disagrees with. A file
    // the watch kept changed is no playlist of ours.
    bool writtenInDoubt(WebDav::Client& client) const;
    // A new file is written only where the watch holds none that the
    // library has not read: after a refresh that could not tell, the watch is
    // asked once more, unless a listing showed the file, and a file it shows
    // there is refused (error 4) and left as it is.
    WebDav::Result<> ensureNoUnreadFile(WebDav::Client& client);

private:
    WebDav::Path playlistFile_;
    KnownPlaylistFile& file_;
    PlaylistFolderAccount& folder_;
};

}  // namespace Music
