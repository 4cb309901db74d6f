#include "music/sync/watchlibrary/WatchDeletes.h"

#include "music/library/RemoteFiles.h"
#include "music/sync/watchlibrary/PlaylistFolderRemoval.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "toolkit/LogRoute.h"

namespace Music {

bool WatchDeletes::mayDelete(const WebDav::Path& path) {
    const std::string root = RemoteFiles::musicRootPath() + "/";
    return path.str().size() > root.size() && path.str().compare(0, root.size(), root) == 0;
}

WebDav::Result<> WatchDeletes::send(WebDav::Client& client, const WebDav::Path& path) {
    if (!mayDelete(path)) {
        logErrorFormat("[WatchDeletes] %s is not below the music root: it is not deleted", path.str().c_str());
        return WebDav::Result<>::fromError(WebDav::Error::GeneralFailure);
    }
    return client.deleteAsAnswered(path);
}

WebDav::Result<> WatchDeletes::listed(WebDav::Client& client, const WebDav::Path& path) {
    const WebDav::Result<> deleted = send(client, path);
    if (deleted.hasError() && deleted.error() == WebDav::Error::NotFound)
        return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
    return deleted;
}

WebDav::Result<> WatchDeletes::emptiedFolder(WebDav::Client& client, const WebDav::Path& folder) {
    return send(client, folder);
}

WebDav::Result<> WatchDeletes::planned(WebDav::Client& client, const WebDav::Path& file) {
    const WebDav::Result<> deleted = send(client, file);
    if (!deleted.hasError() || deleted.error() != WebDav::Error::NotFound)
        return deleted;
    const auto listing = client.listFolder(file.parent(), false);
    if (listing.hasError() && WatchLayout::endsLibraryWork(listing.error()))
        return WebDav::Result<>::fromError(listing.error());
    if (!listing.hasError() && PlaylistFolderRemoval::showsWhatItHolds(*listing.value()) &&
        !WatchLayout::listedFile(*listing.value(), file))
        return WebDav::Result<>();
    logWarningFormat("[WatchDeletes] the delete of %s answers 404 but its folder's listing does not agree: it may "
                     "still be there",
                     file.str().c_str());
    return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
}

void WatchDeletes::partialUpload(WebDav::Client& client, const WebDav::Path& file) {
    send(client, file);
}

}  // namespace Music
