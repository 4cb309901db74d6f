#include "music/context/MVAllPlaylistsInfo.h"

std::shared_ptr<MVUniversalPlaylist> MVAllPlaylistsInfo::playlistForIdentity(const std::string& identity) const {
    if (identity.empty())
        return nullptr;
    const auto found = content_.playlistMap.find(identity);
    return found == content_.playlistMap.end() ? nullptr : found->second;
}
