#pragma once

#include "music/library/PlaylistDescription.h"
#include "music/sync/jspf/MasterPlaylist.h"
#include "webdav/Path.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Music {

class UploadRecord;

// The playlist folders a reading could not read, and which playlists may be
// in them. A playlist sent while a folder that holds it cannot be read would
// be on the watch twice for good; one that what the library knows of them,
// the watch's own master entries and this computer's record place
// elsewhere, or nowhere, is sent as usual.
class UnreadFolders {
public:
    // By playlist file.
    using Identities = std::map<std::string, std::string>;

    // The playlist files that could not be read, with the master playlist
    // the library writes, the record of the uploads (none: no record) and
    // the identity of the playlist each file held when the library last
    // knew it.
    UnreadFolders(const std::set<std::string>& playlistFiles, const MasterPlaylist& master, UploadRecord* record,
                  const Identities& known = {});

    // The folders, in path order.
    std::vector<WebDav::Path> folders() const;
    // Whether the playlist may be in one of them: one held it when the
    // library last knew it, or, of one the library knows nothing of, the
    // master playlist's entry bears its name; or the record names an upload
    // of the playlist into one. A name alone does not tell of a folder whose
    // playlist is known: the user may have renamed it since, and another
    // playlist may bear its old name.
    bool mayHold(const PlaylistDescription& description) const;

private:
    std::set<std::string> files_;
    std::set<std::string> titles_;
    std::set<std::string> identities_;
};

}  // namespace Music
