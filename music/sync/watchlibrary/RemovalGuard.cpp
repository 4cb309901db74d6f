#include "music/sync/watchlibrary/RemovalGuard.h"

#include <algorithm>
#include <utility>

namespace Music {

void RemovalGuard::setChosen(std::set<std::string> identities) {
    chosen_ = std::move(identities);
}

void RemovalGuard::setThisComputer(std::string machineId) {
    thisComputer_ = std::move(machineId);
}

std::vector<std::string> RemovalGuard::heldBack(const Updaters& updaters, bool unreadFoldersStay) const {
    Weighed weighed;
    weighed.unreadFoldersStay = unreadFoldersStay;
    for (const auto& entry : updaters) {
        const RemotePlaylistUpdater& updater = *entry.second;
        if (const std::shared_ptr<const RemotePlaylist>& desired = updater.desired()) {
            weighed.staying.push_back(desired->description.identity.sourceDevice);
            continue;
        }
        std::shared_ptr<const RemotePlaylist> going = updater.emptied();
        if (!going && updater.state() == RemotePlaylistUpdater::Delete)
            going = updater.loaded();
        if (going)
            weighed.removals.push_back({entry.first, going->description.identity});
    }
    return heldBack(weighed, chosen_, thisComputer_);
}

std::vector<std::string> RemovalGuard::heldBack(const Weighed& weighed, const std::set<std::string>& chosen,
                                                const std::string& thisComputer) {
    if (weighed.unreadFoldersStay)
        return {};
    const bool ownStays = std::find(weighed.staying.begin(), weighed.staying.end(), thisComputer) !=
                          weighed.staying.end();
    std::vector<std::string> held;
    for (const Removal& removal : weighed.removals) {
        if (chosen.count(removal.identity.text) != 0)
            continue;
        const bool own = !thisComputer.empty() && removal.identity.sourceDevice == thisComputer;
        if (weighed.staying.empty() || (own && !ownStays))
            held.push_back(removal.path);
    }
    return held;
}

bool RemovalGuard::inQuestion(const std::optional<FolderNotes::Note>& note,
                              const std::map<std::string, uint64_t>& listed) {
    if (!note || note->key.empty())
        return false;
    return std::any_of(note->files.begin(), note->files.end(),
                       [&listed](const auto& file) { return listed.count(file.first) != 0; });
}

}  // namespace Music
