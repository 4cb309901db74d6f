#include "music/sync/watchlibrary/PlaylistFolderRemoval.h"

#include "music/sync/watchlibrary/WatchLayout.h"
#include "toolkit/LogRoute.h"

namespace Music {

PlaylistFolderRemoval::PlaylistFolderRemoval(const WebDav::Path& playlistFile) : playlistFile_(playlistFile) {}

WebDav::Result<> PlaylistFolderRemoval::run(WebDav::Client& client) {
    const WebDav::Result<> deleted = client.deleteResource(playlistFile_);
    if (deleted.hasError())
        return deleted;
    playlistFileGone_ = true;
    const auto listed = client.listFolder(playlistFile_.parent(), false);
    if (listed.hasError())
        return listed.error() == WebDav::Error::NotFound ? WebDav::Result<>() : WebDav::Result<>::fromError(listed.error());
    return removeListed(client, *listed.value());
}

WebDav::Result<> PlaylistFolderRemoval::run(WebDav::Client& client,
                                            const std::shared_ptr<WebDav::FolderContent>& listing) {
    if (!listing || !listing->folder)
        return run(client);
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing->children) {
        if (!child || child->isCollection || child->path != playlistFile_)
            continue;
        const WebDav::Result<> deleted = client.deleteResource(playlistFile_);
        if (deleted.hasError()) {
            // Everything stays, the playlist file with it.
            for (const std::shared_ptr<WebDav::ObjectInfo>& held : listing->children) {
                if (held && WatchLayout::isListedChild(*listing, *held) && held->path != playlistFile_)
                    strayBytes_ += held->contentLength;
            }
            return deleted;
        }
    }
    playlistFileGone_ = true;
    return removeListed(client, *listing);
}

WebDav::Result<> PlaylistFolderRemoval::removeListed(WebDav::Client& client, const WebDav::FolderContent& listing) {
    std::vector<std::shared_ptr<WebDav::ObjectInfo>> left;
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing.children) {
        if (child && WatchLayout::isListedChild(listing, *child) && child->path != playlistFile_)
            left.push_back(child);
    }
    for (size_t i = 0; i < left.size(); ++i) {
        const WebDav::ObjectInfo& child = *left[i];
        const WebDav::Result<> deleted =
            child.isCollection ? client.deleteTree(child.path) : client.deleteResource(child.path);
        if (deleted.hasError()) {
            for (size_t j = i; j < left.size(); ++j)
                strayBytes_ += left[j]->contentLength;
            logWarningFormat("[PlaylistFolderRemoval] %s stays on the watch (%d)", child.path.str().c_str(),
                             int(deleted.error()));
            return deleted;
        }
    }
    const WebDav::Result<> removed = client.deleteResource(listing.folder->path);
    if (removed.hasError())
        logWarningFormat("[PlaylistFolderRemoval] the empty folder %s stays on the watch (%d)",
                         listing.folder->path.str().c_str(), int(removed.error()));
    return removed;
}

}  // namespace Music
