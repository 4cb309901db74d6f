#pragma once

#include "music/library/PlaylistDescription.h"
#include "webdav/Path.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Music {

class UploadRecord;

// The playlist folders a reading could not read, and which playlists may be
// in them. A playlist sent while a folder that holds it cannot be read would
// be on the watch twice for good; one that what the library knows of them
// and this computer's record place elsewhere is sent as usual.
class UnreadFolders {
public:
    // By playlist file.
    using Identities = std::map<std::string, std::string>;

    // The playlist files that could not be read, with the record of the
    // uploads (none: no record) and the identity of the playlist each file
    // held when the library last knew it.
    UnreadFolders(const std::set<std::string>& playlistFiles, UploadRecord* record, const Identities& known = {});

    // The folders, in path order.
    std::vector<WebDav::Path> folders() const;
    // Whether the playlist may be in one of them: one held it when the
    // library last knew it, or the record names an upload of the playlist
    // into one; and any playlist may be in one of which neither tells. Its
    // master entry's name does not tell: the user may have renamed the
    // playlist here since, and another playlist may bear its old name.
    bool mayHold(const PlaylistDescription& description) const;

private:
    std::set<std::string> files_;
    std::set<std::string> identities_;
    // A folder of them holds a playlist neither the library nor the record
    // knows of.
    bool holdsUnknown_ = false;
};

}  // namespace Music
