#pragma once

#include "music/library/PlaylistDescription.h"
#include "music/sync/jspf/MasterPlaylist.h"
#include "webdav/Path.h"

#include <set>
#include <string>
#include <vector>

namespace Music {

class UploadRecord;

// The playlist folders a reading could not read, and which playlists may be
// in them. A playlist sent while a folder that holds it cannot be read would
// be on the watch twice for good; one that the watch's own master entry and
// this computer's record place elsewhere, or nowhere, is sent as usual.
class UnreadFolders {
public:
    // The playlist files that could not be read, with the master playlist
    // the library writes and the record of the uploads (none: no record).
    UnreadFolders(const std::set<std::string>& playlistFiles, const MasterPlaylist& master, UploadRecord* record);

    // The folders, in path order.
    std::vector<WebDav::Path> folders() const;
    // Whether the playlist may be in one of them: the master playlist's entry
    // of one bears its name, or the record names an upload of the playlist
    // into one.
    bool mayHold(const PlaylistDescription& description) const;

private:
    std::set<std::string> files_;
    std::set<std::string> titles_;
    std::set<std::string> identities_;
};

}  // namespace Music
