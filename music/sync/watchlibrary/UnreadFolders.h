#pragma once

#include "music/library/PlaylistDescription.h"
#include "music/sync/watchlibrary/PathRecord.h"
#include "webdav/Path.h"

#include <map>
#include <optional>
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

    using HoldBack = PathRecord::HoldBack;
    // By playlist file; a file not named holds back any playlist.
    using HoldBacks = std::map<std::string, HoldBack>;

    using Reason = PathRecord::Reason;
    // By playlist file; a file not named was not reached.
    using Reasons = std::map<std::string, Reason>;

    struct Folder {
        WebDav::Path path;
        Reason reason = Reason::Unreached;
    };

    // The playlist files that could not be read, with the record of the
    // uploads (none: no record), the identity of the playlist each file
    // held when the library last knew it, what each holds back and why
    // each could not be read.
    UnreadFolders(const std::set<std::string>& playlistFiles, UploadRecord* record, const Identities& known = {},
                  const HoldBacks& holdBacks = {}, const Reasons& reasons = {});

    // The folders, in path order.
    std::vector<WebDav::Path> folders() const;
    // The same with why each could not be read.
    std::vector<Folder> foldersWithReasons() const;
    // The folder of them at the path; none when it is no such folder.
    std::optional<Folder> folderAt(const WebDav::Path& path) const;
    // A folder that may hold the playlist, as mayHold tells: one known to
    // hold it before one that may hold any, each the first by the path of
    // its playlist file. None when no folder may hold it.
    std::optional<Folder> folderFor(const PlaylistDescription& description) const;
    // Whether the playlist may be in one of them: one held it when the
    // library last knew it, or the record names an upload of the playlist
    // into one; and any playlist may be in one of which neither tells,
    // unless it holds back only what is known of it, or nothing. Its
    // master entry's name does not tell: the user may have renamed the
    // playlist here since, and another playlist may bear its old name.
    bool mayHold(const PlaylistDescription& description) const;

private:
    struct File {
        Reason reason = Reason::Unreached;
        // The playlists known to be in its folder, when it holds any back.
        std::set<std::string> identities;
        // Its folder may hold a playlist neither the library nor the record
        // knows of.
        bool holdsUnknown = false;
    };

    static Folder folderOf(const std::pair<const std::string, File>& file);

    std::map<std::string, File> files_;
};

}  // namespace Music
