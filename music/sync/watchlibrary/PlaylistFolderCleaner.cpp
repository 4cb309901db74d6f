#include "music/sync/watchlibrary/PlaylistFolderCleaner.h"

#include "music/sync/watchlibrary/KnownPlaylistFile.h"
#include "music/sync/watchlibrary/PlaylistFolderAccount.h"
#include "music/sync/watchlibrary/PlaylistFolderRemoval.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "toolkit/LogRoute.h"

#include <set>

namespace Music {

PlaylistFolderCleaner::PlaylistFolderCleaner(const WebDav::Path& playlistFile, KnownPlaylistFile& file,
                                             PlaylistFolderAccount& folder)
    : playlistFile_(playlistFile), file_(file), folder_(folder) {}

WebDav::Result<> PlaylistFolderCleaner::clean(WebDav::Client& client,
                                              const std::shared_ptr<WebDav::FolderContent>& listing,
                                              const std::shared_ptr<const RemotePlaylist>& loaded,
                                              bool readPlaylist) {
    // What the folder holds but no playlist lists is kept only as bytes the
    // watch still holds: a file the watch will not delete is no refusal of
    // the library, and the next reading tries again.
    keptPlaylistFile_ = false;
    if (!loaded) {
        PlaylistFolderRemoval removal(playlistFile_);
        const WebDav::Result<> removed = removal.run(client, listing);
        folder_.keepLeftOver(removal);
        file_.forgetAfter(removal);
        if (readPlaylist && !removal.playlistFileGone()) {
            // The watch keeps the playlist file: the library holds what it
            // lists, and is not whole, until a reading sees it go. When it
            // cannot tell, the folder is unread: a copy of the playlist held
            // elsewhere must not go for a duplicate of one that may be gone.
            keptPlaylistFile_ = true;
            if (removal.playlistFileInDoubt())
                return WebDav::Result<>::fromError(removed.error());
            return folder_.noteRefusal(removed);
        }
        if (!readPlaylist && removal.listingContradicted()) {
            // The listing that showed no playlist file may have left it out:
            // the folder is unread, as the playlist may well be there.
            logWarningFormat("[RemotePlaylistUpdater] refresh: %s answers against its own listing: it is left "
                             "unread",
                             playlistFile_.parent().str().c_str());
            return removed;
        }
        return WatchLayout::communicationFilter(removed);
    }

    std::set<WebDav::Path> used;
    for (const RemoteTrackPtr& track : loaded->tracks) {
        const WebDav::Path trackPath(track->path);
        if (!trackPath.isEmptyOrRoot())
            used.insert(trackPath);
    }
    PlaylistFolderRemoval removal(playlistFile_);
    const WebDav::Result<> removed = WatchLayout::communicationFilter(removal.removeUnused(client, *listing, used));
    folder_.keepLeftOver(removal);
    return removed;
}

WebDav::Result<> PlaylistFolderCleaner::removeFolder(WebDav::Client& client) {
    PlaylistFolderRemoval removal(playlistFile_);
    // A playlist made from the record may never have had its file written.
    const WebDav::Result<> removed = removal.run(client, file_.known());
    file_.forgetAfter(removal);
    removedFiles_ = removal.removedFiles();
    // The watch keeps the playlist file: the playlist stays what the library
    // holds, and the master and all-tracks playlists keep naming it. Its
    // folder holds what the refresh before counted of it, but the files the
    // removal took.
    keptPlaylistFile_ = !removal.playlistFileGone();
    folder_.notePlaylistFile(removal);
    if (!keptPlaylistFile_) {
        // A removal that listed the folder counts all it still holds.
        if (removal.listedFolder())
            folder_.forgetStrayBytes();
        folder_.keepLeftOver(removal);
    } else {
        // The files it could not take are still the playlist's; those it
        // took are no room the folder takes, whatever a copy of the
        // playlist kept from before lists.
        folder_.noteRemoved(removal);
    }
    // Once the playlist file went, what the watch keeps of the folder is
    // only bytes outside any playlist: the removal is done.
    if (removed.hasError() && (keptPlaylistFile_ || WatchLayout::endsLibraryWork(removed.error()))) {
        folder_.noteRefusal(removed);
        return removed;
    }
    return WebDav::Result<>();
}

}  // namespace Music
