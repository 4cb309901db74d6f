/*
 * Gives the playlists page one snapshot of all playlists by passing each call on to it. Without a
 * snapshot the page gets no playlists, no item and an empty operation identity. A found item is
 * wrapped together with the snapshot's context; where the snapshot gives none, create returns
 * null.
 */
#include "music/ui/adapters/MVContextShownPlaylists.h"

#include "music/context/MVAllPlaylistsInfo.h"
#include "music/context/MVPlaylistItem.h"
#include "music/ui/adapters/MVContextShownPlaylistItem.h"

MVContextShownPlaylists::MVContextShownPlaylists(std::shared_ptr<const MVAllPlaylistsInfo> info)
    : info_(std::move(info)) {}

std::vector<std::shared_ptr<MVUniversalPlaylist>> MVContextShownPlaylists::playlists() const {
    return info_ ? info_->playlists() : std::vector<std::shared_ptr<MVUniversalPlaylist>>();
}

std::shared_ptr<MVShownPlaylistItem> MVContextShownPlaylists::itemForIdentity(const std::string& identity) const {
    return info_ ? MVContextShownPlaylistItem::create(info_->itemForIdentity(identity), info_->context()) : nullptr;
}

std::string MVContextShownPlaylists::currentOperationIdentity() const {
    return info_ ? info_->currentOperationIdentity() : std::string();
}
