#include "music/sync/watchlibrary/PlaylistFileWriter.h"

#include "music/sync/watchlibrary/KnownPlaylistFile.h"
#include "music/sync/watchlibrary/PlaylistFolderAccount.h"
#include "music/sync/watchlibrary/PlaylistFolderRemoval.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "toolkit/LogRoute.h"
#include "webdav/ObjectInfo.h"

#include <memory>
#include <set>

namespace Music {

PlaylistFileWriter::PlaylistFileWriter(const WebDav::Path& playlistFile, KnownPlaylistFile& file,
                                       PlaylistFolderAccount& folder)
    : playlistFile_(playlistFile), file_(file), folder_(folder) {}

WebDav::Result<> PlaylistFileWriter::put(WebDav::Client& client, const std::vector<char>& data) {
    const WebDav::Result<> stored = client.putData(playlistFile_, data, true);
    if (!stored.hasError())
        file_.noteWritten(data);
    else if (!WatchLayout::endsLibraryWork(stored.error()))
        file_.noteWriteFailed(data);
    return stored;
}

WebDav::Result<> PlaylistFileWriter::listBeforeWrite(WebDav::Client& client,
                                                     const std::shared_ptr<const RemotePlaylist>& loaded,
                                                     const std::shared_ptr<const RemotePlaylist>& desired) {
    const WebDav::Path folder = playlistFile_.parent();
    const auto listed = client.listFolder(folder, false);
    if (listed.hasError()) {
        if (listed.error() != WebDav::Error::NotFound)
            return WebDav::Result<>::fromError(listed.error());
        return client.makeFolders(folder);
    }
    if (!PlaylistFolderRemoval::showsWhatItHolds(*listed.value()))
        return WebDav::Result<>();
    // A file the watch stored while it answered its upload with a failure
    // is in the folder all the same, and no playlist counts it: the listing
    // counts it beside the playlist until a reading settles it, as a reading
    // back that cannot list the folder would count it nowhere. The files the
    // playlist held before are counted as left by the write. A track either
    // playlist lists as missing counts in neither, whichever the watch
    // keeps after the write: its file, where the listing shows it, is
    // counted beside them.
    std::set<WebDav::Path> listedByPlaylist;
    for (const std::shared_ptr<const RemotePlaylist>& playlist : {loaded, desired}) {
        if (!playlist)
            continue;
        for (const RemoteTrackPtr& track : playlist->tracks) {
            if (track && track->state == RemoteTrack::Present)
                listedByPlaylist.insert(WebDav::Path(track->path));
        }
    }
    folder_.countBeforeWrite(*listed.value(), playlistFile_, listedByPlaylist);
    return WebDav::Result<>();
}

bool PlaylistFileWriter::writtenInDoubt(WebDav::Client& client) const {
    // The folder was just listed: a 404 contradicts that listing.
    const auto listed = client.listFolder(playlistFile_.parent(), false);
    if (listed.hasError() || !PlaylistFolderRemoval::showsWhatItHolds(*listed.value()))
        return true;
    const std::shared_ptr<WebDav::ObjectInfo> file = WatchLayout::findListedFile(*listed.value(), playlistFile_);
    if (!file)
        return false;
    const auto fetched = client.get(playlistFile_);
    if (fetched.hasError())
        return true;
    const std::vector<char>& body = fetched.value().body;
    // An answer of another length than the listing just gave is no copy the
    // watch holds: taken for a changed one, the folder would go with the
    // file the watch may hold whole.
    if (file->contentLength != 0 && body.size() != file->contentLength)
        return true;
    return file_.trusts(body) || file_.isPartOfATrustedCopy(body);
}

WebDav::Result<> PlaylistFileWriter::ensureNoUnreadFile(WebDav::Client& client) {
    // A file a listing showed, or the library read or wrote, is not asked
    // after: no answer that leaves it out proves it gone.
    if (!file_.known()) {
        const WebDav::Result<bool> found = client.exists(playlistFile_);
        if (found.hasError())
            return WebDav::Result<>::fromError(found.error());
        if (!found.value()) {
            file_.setMayHoldUnreadFile(false);
            return WebDav::Result<>();
        }
    }
    // A file the reading did not read, or took for gone with its folder:
    // written over, a playlist this run never read would lose the files it
    // lists and this one does not, which the next reading would delete as
    // listed by nothing.
    logWarningFormat("[RemotePlaylistUpdater] save: %s holds a file the reading did not read: it is not written "
                     "over",
                     playlistFile_.str().c_str());
    return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
}

}  // namespace Music
