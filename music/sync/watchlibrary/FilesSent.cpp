/*
 * Tracks the bytes of files sent to the watch, measured against three separate events: a folder
 * listing, a note and a reservation. add() sets a mark for each, and listed(), noted() and
 * reserved() clear their own, so that a file can be settled for one and still open for another.
 * Files and folders share the entries of paths_: a file's entry carries the sent marks, a folder's
 * the listedOnce flag.
 */
#include "music/sync/watchlibrary/FilesSent.h"

#include "music/library/RemotePlaylist.h"
#include "webdav/Path.h"

namespace Music {

void FilesSent::add(const std::string& path, uint64_t bytes) {
    const std::string folder = WebDav::Path(path).parent().str();
    PathRecord::Sent& sent = paths_->entries_[path].sent;
    sent.length = bytes;
    sent.sinceListing = true;
    sent.sinceNoted = true;
    // Replaced, not added to: a file sent with 100 bytes and again with 80 counts as 80.
    sent.sinceReserved = bytes;
    if (paths_->entries_[folder].listedOnce)
        sent.known = true;
}

void FilesSent::shown(const std::string& folder, const std::map<std::string, uint64_t>& files) {
    // The first listing of a folder tells what it held, which the
    // reservation as it stood may count; a later one, what came since.
    bool& listedOnce = paths_->entries_[folder].listedOnce;
    // Taken before the flag is set, because the loop needs the old value.
    const bool first = !listedOnce;
    listedOnce = true;
    for (const auto& file : files) {
        // If the first listing shows a, it becomes known without adding to the reservation count.
        // If the next shows a and b of 50 bytes, b adds 50. A file add() marked as known keeps the
        // length it was sent with.
        PathRecord::Sent& sent = paths_->entries_[file.first].sent;
        if (!sent.known && !first)
            sent.sinceReserved = file.second;
        sent.known = true;
    }
}

void FilesSent::listed(const std::string& folder) {
    PathRecord::forEachIn(paths_->entries_, folder,
                          [](const std::string&, PathRecord::Entry& entry) { entry.sent.sinceListing = false; });
}

void FilesSent::allListed() {
    for (auto& entry : paths_->entries_)
        entry.second.sent.sinceListing = false;
}

void FilesSent::noted() {
    for (auto& entry : paths_->entries_)
        entry.second.sent.sinceNoted = false;
}

void FilesSent::reserved() {
    for (auto& entry : paths_->entries_)
        entry.second.sent.sinceReserved.reset();
}

void FilesSent::removed(const std::string& folder) {
    // The next listing of the folder counts as a first one again. sinceReserved is not cleared
    // here, so bytes already sent stay in that sum until reserved() is called.
    paths_->entries_[folder].listedOnce = false;
    PathRecord::forEachIn(paths_->entries_, folder, [](const std::string&, PathRecord::Entry& entry) {
        entry.sent.sinceListing = false;
        entry.sent.sinceNoted = false;
        entry.sent.known = false;
    });
}

uint64_t FilesSent::sinceListing(const std::string& folder, const RemotePlaylist* counted) const {
    // A file sent again is counted once, by its last length.
    std::set<std::string> present;
    // Files that the given playlist shows as present are left out, so that a caller counting them
    // there does not count them twice: a of 100 bytes and b of 40, with a present, give 40. Null
    // leaves nothing out.
    if (counted) {
        for (const RemoteTrackPtr& track : counted->tracks) {
            if (track && track->state == RemoteTrack::Present)
                present.insert(track->path);
        }
    }
    uint64_t bytes = 0;
    for (const auto& file : lengthsSinceListing(folder)) {
        if (!present.count(file.first))
            bytes += file.second;
    }
    return bytes;
}

uint64_t FilesSent::sinceReserved() const {
    uint64_t bytes = 0;
    // Sums over all folders, unlike sinceListing(), and includes files that shown() found as well
    // as those sent.
    for (const auto& entry : paths_->entries_) {
        if (entry.second.sent.sinceReserved)
            bytes += *entry.second.sent.sinceReserved;
    }
    return bytes;
}

std::set<std::string> FilesSent::filesSinceListing(const std::string& folder) const {
    std::set<std::string> files;
    for (const auto& file : lengthsSinceListing(folder))
        files.insert(file.first);
    return files;
}

std::map<std::string, uint64_t> FilesSent::lengthsSinceListing(const std::string& folder) const {
    std::map<std::string, uint64_t> files;
    PathRecord::forEachIn(paths_->entries_, folder, [&files](const std::string& path, const PathRecord::Entry& entry) {
        if (entry.sent.sinceListing)
            files[path] = entry.sent.length;
    });
    return files;
}

std::map<std::string, uint64_t> FilesSent::lengthsSinceNoted(const std::string& folder) const {
    std::map<std::string, uint64_t> files;
    PathRecord::forEachIn(paths_->entries_, folder, [&files](const std::string& path, const PathRecord::Entry& entry) {
        if (entry.sent.sinceNoted)
            files[path] = entry.sent.length;
    });
    return files;
}

std::set<std::string> FilesSent::unlistedFolders() const {
    std::set<std::string> folders;
    for (const auto& entry : paths_->entries_) {
        // One file still unlisted is enough to name its folder, and the set holds the folder once
        // however many there are.
        if (entry.second.sent.sinceListing)
            folders.insert(WebDav::Path(entry.first).parent().str());
    }
    return folders;
}

}  // namespace Music
