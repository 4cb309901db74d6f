#pragma once

#include "music/sync/watchlibrary/PathRecord.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace Music {

class RemotePlaylist;

// The audio files sent into the watch's playlist folders that the library
// may not count yet, by folder and file: those no listing of their folder
// has shown since they were sent, and those sent since the library last
// noted its folders (FolderNotes). A folder that a later reading cannot read
// holds them beside what was noted of it; one read whole beside the files
// its playlist lists. And those sent since the reservation of room was last
// posted: while the room of some folder is not known, the reservation as it
// stood holds what the watch held then, and these come beside it; so does a
// file a listing shows that an earlier listing of its folder did not, and
// that was not sent: a watch that refused its upload may have stored it all
// the same. Held in memory only, in the record of paths.
class FilesSent {
public:
    // What it learns goes into the record of paths, by file.
    explicit FilesSent(std::shared_ptr<PathRecord> paths) : paths_(std::move(paths)) {}

    void add(const std::string& path, uint64_t bytes);
    // A listing of the folder showed these files, by path and length.
    void shown(const std::string& folder, const std::map<std::string, uint64_t>& files);
    // A listing of the folder has shown what was sent into it.
    void listed(const std::string& folder);
    // A reading listed every folder it could read; the others are noted by
    // what the library knew of them and what was sent since.
    void allListed();
    // The folders are noted with what was sent into them.
    void noted();
    // The folder, and what was sent into it, is gone.
    void removed(const std::string& folder);
    // The reservation of room now counts every file sent.
    void reserved();

    // The bytes sent into the folder since its last listing, but those of a
    // file the playlist lists as on the watch.
    uint64_t sinceListing(const std::string& folder, const RemotePlaylist* counted = nullptr) const;
    // The files sent into the folder since its last listing.
    std::set<std::string> filesSinceListing(const std::string& folder) const;
    // The files sent into the folder by their last length: since its last
    // listing, and since the folders were last noted.
    std::map<std::string, uint64_t> lengthsSinceListing(const std::string& folder) const;
    std::map<std::string, uint64_t> lengthsSinceNoted(const std::string& folder) const;
    // The folders with files no listing has shown since they were sent.
    std::set<std::string> unlistedFolders() const;
    // The bytes sent since the reservation was last posted, or come since
    // into a folder listed before, whatever became of the files: a delete
    // the watch answered proves nothing.
    uint64_t sinceReserved() const;

private:
    const std::shared_ptr<PathRecord> paths_;
};

}  // namespace Music
