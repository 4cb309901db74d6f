#include "music/sync/watchlibrary/FilesSent.h"

#include "music/library/RemotePlaylist.h"
#include "webdav/Path.h"

namespace Music {

namespace {

// A file sent again is counted once, by its last length.
uint64_t sentBytes(const std::map<std::string, uint64_t>& files, const std::set<std::string>& counted = {}) {
    uint64_t bytes = 0;
    for (const auto& file : files) {
        if (!counted.count(file.first))
            bytes += file.second;
    }
    return bytes;
}

}  // namespace

void FilesSent::add(const std::string& path, uint64_t bytes) {
    const std::string folder = WebDav::Path(path).parent().str();
    sinceListing_[folder][path] = bytes;
    sinceNoted_[folder][path] = bytes;
    sinceReserved_[folder][path] = bytes;
    const auto listed = known_.find(folder);
    if (listed != known_.end())
        listed->second.insert(path);
}

void FilesSent::shown(const std::string& folder, const std::map<std::string, uint64_t>& files) {
    // The first listing of a folder tells what it held, which the
    // reservation as it stood may count; a later one, what came since.
    const auto listed = known_.find(folder);
    if (listed == known_.end()) {
        std::set<std::string>& known = known_[folder];
        for (const auto& file : files)
            known.insert(file.first);
        return;
    }
    for (const auto& file : files) {
        if (listed->second.insert(file.first).second)
            sinceReserved_[folder][file.first] = file.second;
    }
}

void FilesSent::listed(const std::string& folder) {
    sinceListing_.erase(folder);
}

void FilesSent::allListed() {
    sinceListing_.clear();
}

void FilesSent::noted() {
    sinceNoted_.clear();
}

void FilesSent::reserved() {
    sinceReserved_.clear();
}

void FilesSent::removed(const std::string& folder) {
    sinceListing_.erase(folder);
    sinceNoted_.erase(folder);
    known_.erase(folder);
}

uint64_t FilesSent::sinceListing(const std::string& folder, const RemotePlaylist* counted) const {
    const auto found = sinceListing_.find(folder);
    if (found == sinceListing_.end())
        return 0;
    std::set<std::string> present;
    if (counted) {
        for (const RemoteTrackPtr& track : counted->tracks) {
            if (track && track->state == RemoteTrack::Present)
                present.insert(track->path);
        }
    }
    return sentBytes(found->second, present);
}

uint64_t FilesSent::sinceReserved() const {
    uint64_t bytes = 0;
    for (const auto& folder : sinceReserved_)
        bytes += sentBytes(folder.second);
    return bytes;
}

std::set<std::string> FilesSent::filesSinceListing(const std::string& folder) const {
    std::set<std::string> files;
    const auto found = sinceListing_.find(folder);
    if (found != sinceListing_.end()) {
        for (const auto& file : found->second)
            files.insert(file.first);
    }
    return files;
}

std::map<std::string, uint64_t> FilesSent::lengthsIn(const Files& files, const std::string& folder) {
    const auto found = files.find(folder);
    return found == files.end() ? std::map<std::string, uint64_t>() : found->second;
}

std::map<std::string, uint64_t> FilesSent::lengthsSinceListing(const std::string& folder) const {
    return lengthsIn(sinceListing_, folder);
}

std::map<std::string, uint64_t> FilesSent::lengthsSinceNoted(const std::string& folder) const {
    return lengthsIn(sinceNoted_, folder);
}

std::set<std::string> FilesSent::unlistedFolders() const {
    std::set<std::string> folders;
    for (const auto& folder : sinceListing_)
        folders.insert(folder.first);
    return folders;
}

}  // namespace Music
