/*
 * Sends deletes to the watch and decides what each answer proves. Each public call goes through
 * send, which checks the path against the path record before anything leaves; listed,
 * emptiedFolder and planned then hand the answer to proven, which rereads only a 404, by the
 * ground the delete was sent on. For a 404, planned also lists the parent folder, so that its
 * verdict rests on something newer than the plan. No state is kept between calls.
 */
#include "music/sync/watchlibrary/WatchDeletes.h"

#include "music/sync/watchlibrary/PlaylistFolderRemoval.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "toolkit/LogRoute.h"

namespace Music {

WebDav::Result<> WatchDeletes::send(WebDav::Client& client, const WebDav::Path& path) {
    if (!PathRecord::mayDelete(path.str())) {
        logErrorFormat("[WatchDeletes] %s is not below the music root: it is not deleted", path.str().c_str());
        return WebDav::Result<>::fromError(WebDav::Error::GeneralFailure);
    }
    return client.deleteAsAnswered(path);
}

WebDav::Result<> WatchDeletes::proven(const WebDav::Result<>& deleted, PathRecord::DeleteGround ground,
                                      PathRecord::ListingAfter after) {
    // A success, or an error other than a 404, means the same whatever the ground, so it passes
    // through unchanged.
    if (!deleted.hasError() || deleted.error() != WebDav::Error::NotFound)
        return deleted;
    switch (PathRecord::provenByNotFound(ground, after)) {
    case PathRecord::NotFound::Gone:
        return WebDav::Result<>();
    case PathRecord::NotFound::Failure:
        return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
    // The 404 itself is handed back, so the caller can still tell this case from the HttpFailure
    // of a disproved delete.
    case PathRecord::NotFound::Unsettled:
        break;
    }
    return deleted;
}

WebDav::Result<> WatchDeletes::listed(WebDav::Client& client, const WebDav::Path& path) {
    return proven(send(client, path), PathRecord::DeleteGround::Listed);
}

WebDav::Result<> WatchDeletes::emptiedFolder(WebDav::Client& client, const WebDav::Path& folder) {
    return proven(send(client, folder), PathRecord::DeleteGround::EmptiedFolder);
}

WebDav::Result<> WatchDeletes::planned(WebDav::Client& client, const WebDav::Path& file) {
    const WebDav::Result<> deleted = send(client, file);
    if (!deleted.hasError() || deleted.error() != WebDav::Error::NotFound)
        return deleted;
    const auto listing = client.listFolder(file.parent(), false);
    // When the link is lost or the work cancelled, the listing's error replaces the 404, so that
    // the caller stops instead of counting one failed file. After other listing errors the 404 is
    // judged with ListingAfter::None.
    if (listing.hasError() && WatchLayout::endsLibraryWork(listing.error()))
        return WebDav::Result<>::fromError(listing.error());
    PathRecord::ListingAfter after = PathRecord::ListingAfter::None;
    if (!listing.hasError()) {
        // This has to come before the search for the file: a listing that does not show what it
        // holds would otherwise pass for one that leaves the file out.
        if (!PlaylistFolderRemoval::showsWhatItHolds(*listing.value()))
            after = PathRecord::ListingAfter::Unproven;
        else if (WatchLayout::listedFile(*listing.value(), file))
            after = PathRecord::ListingAfter::ShowsPath;
        else
            after = PathRecord::ListingAfter::LeavesOut;
    }
    const WebDav::Result<> answered = proven(deleted, PathRecord::DeleteGround::Planned, after);
    if (answered.hasError())
        logWarningFormat("[WatchDeletes] the delete of %s answers 404 but its folder's listing does not agree: it "
                         "may still be there",
                         file.str().c_str());
    return answered;
}

void WatchDeletes::partialUpload(WebDav::Client& client, const WebDav::Path& file) {
    send(client, file);
}

}  // namespace Music
