#pragma once

#include "webdav/FolderContent.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Music {

// The one path of the playlist file each master entry names. A master is
// data from the watch: "f1//playlist.jspf", "./f1/playlist.jspf" and
// "f1/playlist.jspf/" name the file "f1/playlist.jspf", and on a store that
// folds letter case "F1/playlist.jspf" names it too while the music root
// lists "f1". Acted on as written, a second spelling reads as a folder
// without its playlist file, whose removal takes the playlist, or as a
// second copy of the playlist, which the merge of copies deletes. So each
// entry is reduced to one path, spelled as the root's listing spells its
// folder, before anything acts on it; an entry that cannot be reduced is
// damaged, and no folder is read or deleted for it.
class MasterEntryPaths {
public:
    // The listing of the music root, as just read.
    explicit MasterEntryPaths(const WebDav::FolderContent& rootListing);

    // The playlist file the entry's path names, or empty for a damaged
    // entry: one outside the music root, with a step up (".."), or naming
    // no playlist file of a playlist folder.
    std::string reduce(const std::string& entryPath) const;

private:
    // The listed folders' names.
    std::set<std::string> listed_;
    // The listed folders' names by their letters in lower case.
    std::map<std::string, std::vector<std::string>> byLowerCase_;
};

}  // namespace Music
