/*
 * Tests on paths, listings and errors that work on the watch's library relies on. The path tests
 * build the one path they accept and compare it whole, and the file searches go through
 * isListedChild, so that an entry counts only when its parent is the listed folder. Nothing here
 * keeps state.
 */
#include "music/sync/watchlibrary/WatchLayout.h"

#include "music/library/RemoteFiles.h"

namespace Music {
namespace WatchLayout {

bool isPlaylistFolder(const WebDav::Path& folder) {
    const std::string name = folder.fileName();
    // Comparing the whole path allows one level only: /personal/a/b has the name b, is compared
    // with /personal/b, and fails.
    return !name.empty() && name != "." && name != ".." &&
           folder.str() == RemoteFiles::musicRootPath() + "/" + name;
}

bool isPlaylistFile(const WebDav::Path& path) {
    return path.fileName() == RemoteFiles::playlistFileName() && isPlaylistFolder(path.parent());
}

bool isListedChild(const WebDav::FolderContent& listing, const WebDav::ObjectInfo& child) {
    return listing.folder && child.path.parent() == listing.folder->path;
}

std::shared_ptr<WebDav::ObjectInfo> findListedFile(const WebDav::FolderContent& listing, const WebDav::Path& path) {
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing.children) {
        if (child && !child->isCollection && child->path == path && isListedChild(listing, *child))
            return child;
    }
    return nullptr;
}

bool listedFile(const WebDav::FolderContent& listing, const WebDav::Path& path) {
    return findListedFile(listing, path) != nullptr;
}

bool endsLibraryWork(WebDav::Error error) {
    return error == WebDav::Error::CommunicationFailure || error == WebDav::Error::ConnectionFailure ||
           error == WebDav::Error::Cancelled;
}

}  // namespace WatchLayout
}  // namespace Music
