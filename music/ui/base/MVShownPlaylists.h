#pragma once

#include <memory>
#include <string>
#include <vector>

class MVShownPlaylistItem;
class MVUniversalPlaylist;

// What the playlists page reads of one all-playlists snapshot: the playlists
// in table order, an item per identity and the identity the running sync
// works on. A snapshot does not change once made; any thread may read it.
class MVShownPlaylists {
public:
    virtual ~MVShownPlaylists() = default;

    virtual std::vector<std::shared_ptr<MVUniversalPlaylist>> playlists() const = 0;
    // A new item for the identity's playlist; empty for an identity the
    // snapshot does not know.
    virtual std::shared_ptr<MVShownPlaylistItem> itemForIdentity(const std::string& identity) const = 0;
    // Empty while no sync operation runs.
    virtual std::string currentOperationIdentity() const = 0;
};
