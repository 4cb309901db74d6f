#pragma once

#include "music/sync/watchlibrary/RemotePlaylistUpdater.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Music {

// Holds back removals that would leave the watch without any playlist,
// unless the user's choice asked for each of them. A library misread (a
// playlist file taken for an empty one, a watch taken for an empty one) must
// never take the whole library off the watch, while a user who unticks every
// playlist still may: an untick of all is an untick of each playlist, each
// in the choice.
class RemovalGuard {
public:
    using Updaters = std::map<std::string, std::shared_ptr<RemotePlaylistUpdater>>;

    // The identities of the playlists the user's choice takes off the watch.
    void setChosen(std::set<std::string> identities);

    // The paths of the removals to hold back of those the updaters stand
    // for (a playlist the watch holds that is no longer desired): none while
    // a playlist stays, in an updater or in a folder the library could not
    // read; else every one whose playlist the choice does not name.
    std::vector<std::string> heldBack(const Updaters& updaters, bool unreadFoldersStay) const;

private:
    std::set<std::string> chosen_;
};

}  // namespace Music
