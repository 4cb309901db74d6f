#pragma once

#include "music/ui/base/MVShownPlaylists.h"

#include <memory>

class MVAllPlaylistsInfo;

// The playlists page's view of one all-playlists snapshot of the music
// context; its items are made anew on every call, as the snapshot's are.
class MVContextShownPlaylists : public MVShownPlaylists {
public:
    explicit MVContextShownPlaylists(std::shared_ptr<const MVAllPlaylistsInfo> info);

    std::vector<std::shared_ptr<MVUniversalPlaylist>> playlists() const override;
    std::shared_ptr<MVShownPlaylistItem> itemForIdentity(const std::string& identity) const override;
    std::string currentOperationIdentity() const override;

    const std::shared_ptr<const MVAllPlaylistsInfo>& info() const { return info_; }

private:
    const std::shared_ptr<const MVAllPlaylistsInfo> info_;
};
