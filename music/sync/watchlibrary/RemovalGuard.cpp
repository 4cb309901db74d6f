#include "music/sync/watchlibrary/RemovalGuard.h"

#include <algorithm>
#include <iterator>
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

std::set<std::string> RemovalGuard::filesHeldBack(const Files& files) {
    if (files.held.empty() || !files.sent.empty())
        return {};
    const bool takesAll = std::all_of(files.held.begin(), files.held.end(), [&files](const std::string& file) {
        return files.planned.count(file) != 0 || files.chosen.count(file) != 0;
    });
    if (!takesAll)
        return {};
    std::set<std::string> held;
    std::set_difference(files.planned.begin(), files.planned.end(), files.chosen.begin(), files.chosen.end(),
                        std::inserter(held, held.end()));
    return held;
}

void RemovalGuard::addHeldFiles(const RemotePlaylist& playlist, std::set<std::string>& files) {
    for (const RemoteTrackPtr& track : playlist.tracks) {
        if (track && !track->isInvalid())
            files.insert(track->path.str());
    }
}

bool RemovalGuard::inQuestion(const RemotePlaylist& read, const std::optional<FolderNotes::Note>& note,
                              const std::map<std::string, uint64_t>& listed) {
    if (!read.tracks.empty() || !note || note->key.empty())
        return false;
    return std::any_of(note->files.begin(), note->files.end(),
                       [&listed](const auto& file) { return listed.count(file.first) != 0; });
}

}  // namespace Music
