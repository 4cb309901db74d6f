#include "music/sync/watchlibrary/PlaylistFileReader.h"

#include "music/library/RemotePlaylist.h"
#include "music/library/RemoteTrack.h"
#include "music/sync/watchlibrary/KnownPlaylistFile.h"
#include "music/sync/watchlibrary/PlaylistFolderAccount.h"
#include "music/sync/watchlibrary/PlaylistFolderRemoval.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "toolkit/LogRoute.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace Music {

PlaylistFileReader::ParserDelegate::ParserDelegate(std::shared_ptr<WebDav::FolderContent> listing)
    : listing_(std::move(listing)) {
    if (!listing_)
        return;
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing_->children) {
        if (child && WatchLayout::isListedChild(*listing_, *child))
            byName_.emplace(child->path.fileName(), child);
    }
}

std::shared_ptr<WebDav::ObjectInfo> PlaylistFileReader::ParserDelegate::fileInfo(const WebDav::Path& path) const {
    if (!listing_ || !listing_->folder || path.parent() != listing_->folder->path)
        return nullptr;
    const auto found = byName_.find(path.fileName());
    return found == byName_.end() ? nullptr : found->second;
}

PlaylistFileReader::PlaylistFileReader(const WebDav::Path& playlistFile, KnownPlaylistFile& file,
                                       PlaylistFolderAccount& folder, bool holdsPlaylist)
    : playlistFile_(playlistFile), file_(file), folder_(folder), holdsPlaylist_(holdsPlaylist) {}

WebDav::Result<PlaylistFileReader::Reading> PlaylistFileReader::read(WebDav::Client& client, bool folderListed,
                                                                     bool namedByMaster) {
    using ReadingResult = WebDav::Result<Reading>;
    Reading reading;
    const WebDav::Result<std::shared_ptr<WebDav::FolderContent>> listed =
        listFolder(client, folderListed, namedByMaster);
    if (listed.hasError())
        return ReadingResult::fromError(listed.error());
    reading.listing = listed.value();
    if (reading.listing) {
        const WebDav::Result<JSPF::PersonalPlaylistParser::Parsed> parsed =
            readFile(client, reading.listing, namedByMaster);
        if (parsed.hasError())
            return ReadingResult::fromError(parsed.error());
        reading.parsed = parsed.value();
    }
    return ReadingResult::fromValue(reading);
}

WebDav::Result<std::shared_ptr<WebDav::FolderContent>> PlaylistFileReader::listFolder(WebDav::Client& client,
                                                                                      bool folderListed,
                                                                                      bool namedByMaster) {
    using ListingResult = WebDav::Result<std::shared_ptr<WebDav::FolderContent>>;
    const WebDav::Path folder = playlistFile_.parent();
    const auto listed = client.listFolder(folder, false);
    if (listed.hasError()) {
        // A folder that is not there holds no playlist; any other failure
        // says nothing about the folder, which stays as it is. Nor does a
        // 404 on a folder the root has just listed: one of the two answers
        // is wrong, and taken for gone the folder would lose its master
        // entry while it still holds the playlist.
        if (listed.error() != WebDav::Error::NotFound || folderListed) {
            if (listed.error() == WebDav::Error::NotFound)
                logWarningFormat("[RemotePlaylistUpdater] refresh: %s was listed but its listing answers 404: "
                                 "it is left unread",
                                 folder.str().c_str());
            return ListingResult::fromError(listed.error());
        }
        const WebDav::Result<> kept = keepKnownFile();
        if (kept.hasError())
            return ListingResult::fromError(kept.error());
        // A playlist the library holds goes only when its file's own
        // request agrees: a delete of it may have been refused. So does one
        // the master names, the watch's own word that the file is there:
        // taken for gone on the root's listing and the folder's 404 alone,
        // its entry would go, and its files drop out of the reservation,
        // while the watch holds them.
        if (holdsPlaylist_ || namedByMaster) {
            const WebDav::Result<> gone = PlaylistFolderRemoval(playlistFile_).confirmGone(client);
            if (gone.hasError())
                return ListingResult::fromError(gone.error());
        }
        folder_.forgetSubfolders();
        return ListingResult::fromValue(nullptr);
    }
    if (!PlaylistFolderRemoval::showsWhatItHolds(*listed.value())) {
        // A listing that names files outside the folder contradicts itself:
        // a store that folds letter case answers for a folder spelt another
        // way with the files of its own spelling. It shows neither the
        // playlist file nor its absence; taken for an empty folder, the
        // playlist would lose its master entry while the watch still holds
        // it.
        logWarningFormat("[RemotePlaylistUpdater] refresh: the listing of %s names what is not in it: "
                         "it is left unread",
                         folder.str().c_str());
        return ListingResult::fromError(WebDav::Error::HttpFailure);
    }
    folder_.countListing(*listed.value(), playlistFile_);
    return ListingResult::fromValue(listed.value());
}

WebDav::Result<JSPF::PersonalPlaylistParser::Parsed> PlaylistFileReader::readFile(
    WebDav::Client& client, const std::shared_ptr<WebDav::FolderContent>& listing, bool namedByMaster) {
    using ParsedResult = WebDav::Result<JSPF::PersonalPlaylistParser::Parsed>;
    std::shared_ptr<WebDav::ObjectInfo> file;
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing->children) {
        if (child && !child->isCollection && child->path == playlistFile_)
            file = child;
    }
    if (!file) {
        const WebDav::Result<> gone = confirmLeftOut(client, namedByMaster);
        if (gone.hasError())
            return ParsedResult::fromError(gone.error());
    }
    file_.setMayHoldUnreadFile(file != nullptr);
    file_.setKnown(file != nullptr);
    if (!file)
        return ParsedResult::fromValue({});
    const auto fetched = client.get(playlistFile_);
    if (fetched.hasError())
        return ParsedResult::fromError(fetched.error());
    const std::vector<char>& body = fetched.value().body;
    const WebDav::Result<JSPF::PersonalPlaylistParser::Parsed> judged = judge(body, *file, listing);
    if (judged.hasError() || !judged.value().playlist)
        return judged;
    const WebDav::Result<bool> shown = showLeftOutTracks(client, *listing, *judged.value().playlist);
    if (shown.hasError())
        return ParsedResult::fromError(shown.error());
    if (!shown.value())
        return judged;
    return ParsedResult::fromValue(
        JSPF::parsePersonalPlaylist(std::string(body.begin(), body.end()), playlistFile_, ParserDelegate(listing)));
}

WebDav::Result<bool> PlaylistFileReader::showLeftOutTracks(WebDav::Client& client, WebDav::FolderContent& listing,
                                                           const RemotePlaylist& playlist) {
    // The file read whole names these tracks, the listing leaves them out:
    // one listing is one answer, and taken for missing, a track would be
    // dropped from the playlist file and its file, still on the watch,
    // counted nowhere. Only the file's own 404 agrees with the listing.
    bool shown = false;
    for (const RemoteTrackPtr& track : playlist.tracks) {
        if (!track || track->state == RemoteTrack::Present || track->path.empty())
            continue;
        const WebDav::Path path(track->path);
        // A folder the listing shows by the track's name is no file left out.
        const bool listed = std::any_of(listing.children.begin(), listing.children.end(), [&](const auto& child) {
            return child && child->path == path && WatchLayout::isListedChild(listing, *child);
        });
        if (path.parent() != playlistFile_.parent() || listed)
            continue;
        const WebDav::Result<std::shared_ptr<WebDav::ObjectInfo>> own = client.properties(path);
        if (own.hasError() && own.error() == WebDav::Error::NotFound)
            continue;
        if (own.hasError() || own.value()->isCollection) {
            // Neither answer can be taken: the folder is unread, and its
            // listing tells its room no more than the playlist does.
            logWarningFormat("[RemotePlaylistUpdater] refresh: the listing of %s left out %s, which its playlist "
                             "file lists, and the file's own request does not tell: it is left unread",
                             playlistFile_.parent().str().c_str(), path.str().c_str());
            folder_.doubtListing();
            return WebDav::Result<bool>::fromError(own.hasError() ? own.error() : WebDav::Error::HttpFailure);
        }
        listing.children.push_back(own.value());
        folder_.countShown(*own.value());
        shown = true;
    }
    return WebDav::Result<bool>::fromValue(shown);
}

WebDav::Result<JSPF::PersonalPlaylistParser::Parsed> PlaylistFileReader::judge(
    const std::vector<char>& body, const WebDav::ObjectInfo& listed,
    const std::shared_ptr<WebDav::FolderContent>& listing) {
    using ParsedResult = WebDav::Result<JSPF::PersonalPlaylistParser::Parsed>;
    if (listed.contentLength != 0 && body.size() != listed.contentLength) {
        // Not the length the listing just gave: an answer cut on its way is
        // no copy the watch holds. Taken for what a failing watch kept, the
        // file would be written over and the files it lists deleted.
        logWarningFormat("[RemotePlaylistUpdater] refresh: %s answers %zu bytes where its listing says "
                         "%llu: it is left unread",
                         playlistFile_.str().c_str(), body.size(), (unsigned long long)listed.contentLength);
        return ParsedResult::fromError(WebDav::Error::HttpFailure);
    }
    if (!file_.trusts(body) && file_.isPartOfATrustedCopy(body)) {
        // A part of a copy the file may hold, which the listing agrees
        // with: the watch is still writing that copy. Taken for no playlist,
        // the files the whole copy lists would go.
        logWarningFormat("[RemotePlaylistUpdater] refresh: %s holds only a part of a copy the watch may "
                         "hold: it is left unread",
                         playlistFile_.str().c_str());
        return ParsedResult::fromError(WebDav::Error::HttpFailure);
    }
    if (!file_.trusts(body)) {
        // What the watch kept of this program's own failed write, changed,
        // is no playlist of ours: kept unread, the file would never be
        // written again, and the playlist never sent.
        logWarningFormat("[RemotePlaylistUpdater] refresh: %s is not what the watch was given, and "
                         "the write failed: it is not taken",
                         playlistFile_.str().c_str());
        file_.setMayHoldUnreadFile(false);
        file_.setKnown(false);
        return ParsedResult::fromValue({});
    }
    // A body that does not parse proves nothing about the folder: the
    // answer may have been cut on its way. The folder is left unread, never
    // deleted.
    JSPF::PersonalPlaylistParser::Parsed parsed =
        JSPF::parsePersonalPlaylist(std::string(body.begin(), body.end()), playlistFile_, ParserDelegate(listing));
    if (!parsed.playlist) {
        logWarningFormat("[RemotePlaylistUpdater] refresh: %s holds no playlist that can be read: "
                         "it is left unread",
                         playlistFile_.str().c_str());
        // Whole as its listing gives it, the body is of a form this version
        // cannot read: the folder is unread, though the watch answered as it
        // should.
        if (body.size() == listed.contentLength)
            file_.noteUnreadableForm();
        return ParsedResult::fromError(WebDav::Error::HttpFailure);
    }
    file_.noteRead(body);
    return ParsedResult::fromValue(parsed);
}

WebDav::Result<> PlaylistFileReader::keepKnownFile() const {
    if (!file_.known())
        return WebDav::Result<>();
    // A listing before showed the file, or the library read or wrote it, and
    // nothing of this program deleted it since: the answers that now leave
    // it out, a 404 of its own included, contradict what the library knows.
    // Taken for gone, the folder would go with the playlist it still holds,
    // for good where no other computer holds it.
    logWarningFormat("[RemotePlaylistUpdater] refresh: %s was seen before and not deleted since, but the watch now "
                     "leaves it out: it is left unread",
                     playlistFile_.str().c_str());
    return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
}

WebDav::Result<> PlaylistFileReader::confirmLeftOut(WebDav::Client& client, bool namedByMaster) const {
    const WebDav::Result<> kept = keepKnownFile();
    if (kept.hasError())
        return kept;
    // One listing is one answer: the master may name the file, which
    // another computer wrote. Only the file's own 404 agrees with it, and of
    // a file the master names, the watch's own word, a listing taken after
    // that leaves it out again: taken for gone on fewer answers, the folder
    // would go with a playlist it still holds. A removal the watch was lost
    // in the middle of, which left the master naming a file that went, ends
    // on those answers.
    const WebDav::Result<bool> found = client.exists(playlistFile_);
    if (found.hasError())
        return WebDav::Result<>::fromError(found.error());
    if (!found.value() && !namedByMaster)
        return WebDav::Result<>();
    if (!found.value()) {
        const auto listed = client.listFolder(playlistFile_.parent(), false);
        if (listed.hasError())
            return WebDav::Result<>::fromError(listed.error());
        const WebDav::FolderContent& again = *listed.value();
        if (PlaylistFolderRemoval::showsWhatItHolds(again) && !WatchLayout::listedFile(again, playlistFile_))
            return WebDav::Result<>();
    }
    logWarningFormat("[RemotePlaylistUpdater] refresh: %s answers, or is named by the master and listed again, but "
                     "its folder's listing left it out: it is left unread",
                     playlistFile_.str().c_str());
    return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
}

}  // namespace Music
