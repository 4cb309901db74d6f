#include "music/sync/watchlibrary/DroppedCopies.h"

#include "music/sync/watchlibrary/DuplicatePlaylists.h"
#include "music/sync/watchlibrary/RemotePlaylistUpdater.h"
#include "music/sync/watchlibrary/UnreadPlaylists.h"

#include <algorithm>

namespace Music {

std::vector<std::string> DroppedCopies::merge(const Updaters& updaters, const UnreadPlaylists& unread,
                                              const std::set<std::string>& named) {
    DuplicatePlaylists copies;
    for (const auto& entry : updaters) {
        const std::shared_ptr<const RemotePlaylist>& loaded = entry.second->loaded();
        // A file that could not be read still has what an earlier reading
        // read: nothing says it is what the watch holds now.
        if (loaded && !unread.contains(entry.first))
            copies.add(entry.first, *loaded, named.count(entry.first) != 0, entry.second->isNewCopy());
    }
    const std::vector<std::string> extra = copies.extra();
    // The master names a new copy only because the library wrote it so,
    // over the entry of the copy its readings did not see.
    for (const std::string& file : extra)
        files_[file] = named.count(file) != 0 && !updaters.at(file)->isNewCopy();
    return extra;
}

bool DroppedCopies::mayReturnToMaster(const std::string& file) const {
    const auto dropped = files_.find(file);
    return dropped == files_.end() || dropped->second;
}

bool DroppedCopies::heldElsewhere(const Updaters& updaters, const std::string& file, const RemotePlaylist& playlist) {
    const std::string key = DuplicatePlaylists::keyOf(file, playlist);
    for (const auto& other : updaters) {
        const std::shared_ptr<const RemotePlaylist>& loaded = other.second->loaded();
        if (other.first != file && loaded && DuplicatePlaylists::keyOf(other.first, *loaded) == key)
            return true;
    }
    return false;
}

std::map<std::string, uint64_t> DroppedCopies::hiddenCopies(const Updaters& updaters, const PlaylistMap& shown) {
    std::map<std::string, uint64_t> copies;
    for (const auto& entry : updaters) {
        const std::shared_ptr<const RemotePlaylist>& loaded = entry.second->loaded();
        if (loaded && shown.at(DuplicatePlaylists::keyOf(entry.first, *loaded)) != loaded)
            copies[entry.first] = uint64_t(std::max<int64_t>(loaded->sizeInBytes(), 0));
    }
    return copies;
}

}  // namespace Music
