#include "music/sync/watchlibrary/RemovalGuard.h"

#include <utility>

namespace Music {

void RemovalGuard::setChosen(std::set<std::string> identities) {
    chosen_ = std::move(identities);
}

std::vector<std::string> RemovalGuard::heldBack(const Updaters& updaters, bool unreadFoldersStay) const {
    if (unreadFoldersStay)
        return {};
    std::vector<std::string> unchosen;
    for (const auto& entry : updaters) {
        const RemotePlaylistUpdater& updater = *entry.second;
        if (updater.desired())
            return {};
        const std::shared_ptr<const RemotePlaylist> held = updater.loaded();
        if (held && updater.state() == RemotePlaylistUpdater::Delete &&
            !chosen_.count(held->description.identity.text))
            unchosen.push_back(entry.first);
    }
    return unchosen;
}

}  // namespace Music
