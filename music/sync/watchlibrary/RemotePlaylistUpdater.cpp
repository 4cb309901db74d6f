#include "music/sync/watchlibrary/RemotePlaylistUpdater.h"

#include "music/sync/jspf/JSPFWriter.h"
#include "music/sync/watchlibrary/PlaylistFolderRemoval.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "music/sync/watchlibrary/WholeUploads.h"
#include "toolkit/LogRoute.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace Music {

namespace {

MasterPlaylist::Entry entryOf(const std::shared_ptr<const RemotePlaylist>& playlist, const std::string& identifier) {
    MasterPlaylist::Entry entry;
    if (playlist) {
        entry.title = playlist->description.name;
        entry.path = playlist->remotePath;
        entry.identifier = identifier;
    }
    return entry;
}

}  // namespace

RemotePlaylistUpdater::ParserDelegate::ParserDelegate(std::shared_ptr<WebDav::FolderContent> listing)
    : listing_(std::move(listing)) {
    if (!listing_)
        return;
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing_->children) {
        if (child && WatchLayout::isListedChild(*listing_, *child))
            byName_.emplace(child->path.fileName(), child);
    }
}

std::shared_ptr<WebDav::ObjectInfo> RemotePlaylistUpdater::ParserDelegate::fileInfo(const WebDav::Path& path) const {
    if (!listing_ || !listing_->folder || path.parent() != listing_->folder->path)
        return nullptr;
    const auto found = byName_.find(path.fileName());
    return found == byName_.end() ? nullptr : found->second;
}

RemotePlaylistUpdater::RemotePlaylistUpdater(const WebDav::Path& path) : path_(path) {}

std::shared_ptr<RemotePlaylistUpdater> RemotePlaylistUpdater::create(const WebDav::Path& path) {
    return std::shared_ptr<RemotePlaylistUpdater>(new RemotePlaylistUpdater(path));
}

bool RemotePlaylistUpdater::setDesired(const std::shared_ptr<const RemotePlaylist>& playlist) {
    if (playlist && playlist->remotePath != path_.str())
        return false;
    source_.reset();
    unresolved_ = false;
    desired_ = playlist;
    updateState();
    return true;
}

bool RemotePlaylistUpdater::setDesired(const std::shared_ptr<Source>& source) {
    if (!source || source->remotePath() != path_.str())
        return false;
    source_ = source;
    unresolved_ = true;
    return true;
}

void RemotePlaylistUpdater::resolve() const {
    if (!unresolved_)
        return;
    unresolved_ = false;
    desired_ = source_->playlist();
    updateState();
}

const std::shared_ptr<const RemotePlaylist>& RemotePlaylistUpdater::desired() const {
    resolve();
    return desired_;
}

bool RemotePlaylistUpdater::desires(const std::string& identity) const {
    if (source_)
        return source_->description().identity.text == identity;
    return desired_ && desired_->description.identity.text == identity;
}

void RemotePlaylistUpdater::setLoaded(const std::shared_ptr<const RemotePlaylist>& playlist,
                                      const std::string& identifier) {
    loaded_ = playlist;
    identifier_ = playlist ? identifier : std::string();
    source_.reset();
    unresolved_ = false;
    desired_ = loaded_;
    updateState();
}

void RemotePlaylistUpdater::reset() {
    loaded_.reset();
    identifier_.clear();
    source_.reset();
    unresolved_ = false;
    desired_.reset();
    updateState();
}

void RemotePlaylistUpdater::updateState() const {
    state_ = None;
    pending_.reset();
    unsettled_ = false;
    if (desired_ == loaded_) {
        state_ = desired_ ? InSync : None;
        return;
    }
    if (!desired_) {
        state_ = Delete;
        return;
    }
    unsettled_ = true;
}

void RemotePlaylistUpdater::settle() const {
    resolve();
    if (!unsettled_)
        return;
    unsettled_ = false;
    std::shared_ptr<JSPF::SerializedData> document = JSPF::writePlaylist(desired_);
    if (!loaded_) {
        state_ = Create;
        pending_ = std::move(document);
    } else if (document->identifier != identifier_) {
        state_ = Update;
        pending_ = std::move(document);
    } else {
        state_ = InSync;
    }
}

RemotePlaylistUpdater::State RemotePlaylistUpdater::state() const {
    settle();
    return state_;
}

MasterPlaylist::Entry RemotePlaylistUpdater::masterEntry() const {
    switch (state()) {
    case InSync:
        return entryOf(loaded_, identifier_);
    case Create:
    case Update:
        return entryOf(desired_, pending_->identifier);
    default:
        return MasterPlaylist::Entry();
    }
}

MasterPlaylist::Entry RemotePlaylistUpdater::masterEntryPlace() const {
    // Whatever the document, a desired playlist keeps this file: an unchanged
    // document is the loaded one, which bears the same name.
    if (source_) {
        MasterPlaylist::Entry entry;
        entry.title = source_->description().name;
        entry.path = source_->remotePath();
        return entry;
    }
    return entryOf(desired_, std::string());
}

WebDav::Result<> RemotePlaylistUpdater::refresh(WebDav::Client& client,
                                                const std::vector<UploadRecord::Upload>& recorded,
                                                bool folderListed, bool namedByMaster) {
    refused_.reset();
    strayBytes_ = 0;
    folderRead_ = false;
    listedBytes_ = 0;
    filesInDoubt_.clear();
    // Until the refresh reads the folder and its file, if it has one.
    mayHoldUnreadFile_ = true;
    const WebDav::Path folder = path_.parent();
    if (!WatchLayout::isPlaylistFolder(folder)) {
        mayHoldUnreadFile_ = false;
        uncountedSubfolders_.clear();
        setLoaded(nullptr, std::string());
        return WebDav::Result<>();
    }

    std::shared_ptr<WebDav::FolderContent> listing;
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
            return WebDav::Result<>::fromError(listed.error());
        }
        const WebDav::Result<> kept = keepKnownFile();
        if (kept.hasError())
            return kept;
        uncountedSubfolders_.clear();
    } else if (!PlaylistFolderRemoval::showsWhatItHolds(*listed.value())) {
        // A listing that names files outside the folder contradicts itself:
        // a store that folds letter case answers for a folder spelt another
        // way with the files of its own spelling. It shows neither the
        // playlist file nor its absence; taken for an empty folder, the
        // playlist would lose its master entry while the watch still holds
        // it.
        logWarningFormat("[RemotePlaylistUpdater] refresh: the listing of %s names what is not in it: "
                         "it is left unread",
                         folder.str().c_str());
        return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
    } else {
        listing = listed.value();
        folderRead_ = true;
        // What this listing shows replaces what the last one showed; a
        // folder that cannot be listed keeps that.
        uncountedSubfolders_.clear();
        for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing->children) {
            if (!child || child->path == path_ || !WatchLayout::isListedChild(*listing, *child))
                continue;
            if (child->isCollection)
                uncountedSubfolders_.insert(child->path);
            else
                listedBytes_ += child->contentLength;
        }
    }

    JSPF::PersonalPlaylistParser::Parsed parsed;
    if (listing) {
        std::shared_ptr<WebDav::ObjectInfo> file;
        for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing->children) {
            if (child && !child->isCollection && child->path == path_)
                file = child;
        }
        if (!file) {
            const WebDav::Result<> gone = confirmLeftOut(client, namedByMaster);
            if (gone.hasError())
                return gone;
        }
        mayHoldUnreadFile_ = file != nullptr;
        fileKnown_ = file != nullptr;
        if (file) {
            const auto fetched = client.get(path_);
            if (fetched.hasError())
                return WebDav::Result<>::fromError(fetched.error());
            const std::vector<char>& body = fetched.value().body;
            if (file->contentLength != 0 && body.size() != file->contentLength) {
                // Not the length the listing just gave: an answer cut on its
                // way is no copy the watch holds. Taken for what a failing
                // watch kept, the file would be written over and the files it
                // lists deleted.
                logWarningFormat("[RemotePlaylistUpdater] refresh: %s answers %zu bytes where its listing says "
                                 "%llu: it is left unread",
                                 path_.str().c_str(), body.size(), (unsigned long long)file->contentLength);
                return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
            }
            if (!trusts(body) && isPartOfATrustedCopy(body)) {
                // A part of a copy the file may hold, which the listing
                // agrees with: the watch is still writing that copy. Taken
                // for no playlist, the files the whole copy lists would go.
                logWarningFormat("[RemotePlaylistUpdater] refresh: %s holds only a part of a copy the watch may "
                                 "hold: it is left unread",
                                 path_.str().c_str());
                return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
            }
            if (!trusts(body)) {
                // What the watch kept of this program's own failed write,
                // changed, is no playlist of ours: kept unread, the file would
                // never be written again, and the playlist never sent.
                logWarningFormat("[RemotePlaylistUpdater] refresh: %s is not what the watch was given, and "
                                 "the write failed: it is not taken",
                                 path_.str().c_str());
                mayHoldUnreadFile_ = false;
                fileKnown_ = false;
            } else {
                // A body that does not parse proves nothing about the folder:
                // the answer may have been cut on its way. The folder is left
                // unread, never deleted.
                parsed = JSPF::parsePersonalPlaylist(std::string(body.begin(), body.end()), path_,
                                                     ParserDelegate(listing));
                if (!parsed.playlist) {
                    logWarningFormat("[RemotePlaylistUpdater] refresh: %s holds no playlist that can be read: "
                                     "it is left unread",
                                     path_.str().c_str());
                    return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
                }
                heldCopy_ = body;
                writeFailed_ = false;
                trustedCopies_.clear();
                mayHoldUnreadFile_ = false;
            }
        }
    }
    setLoaded(parsed.playlist, parsed.identifier);

    if (listing && !recorded.empty()) {
        const WebDav::Result<> listed = listWholeUploads(client, *listing, recorded);
        if (listed.hasError())
            return listed;
    }
    const std::shared_ptr<const RemotePlaylist> read = loaded_;
    const std::string readIdentifier = identifier_;
    const WebDav::Result<> repaired = dropMissingTracks(client);
    if (repaired.hasError())
        return repaired;
    if (listing)
        return clean(client, listing, read, readIdentifier);
    return WebDav::Result<>();
}

WebDav::Result<> RemotePlaylistUpdater::keepKnownFile() const {
    if (!fileKnown_)
        return WebDav::Result<>();
    // A listing before showed the file, or the library read or wrote it, and
    // nothing of this program deleted it since: the answers that now leave
    // it out, a 404 of its own included, contradict what the library knows.
    // Taken for gone, the folder would go with the playlist it still holds,
    // for good where no other computer holds it.
    logWarningFormat("[RemotePlaylistUpdater] refresh: %s was seen before and not deleted since, but the watch now "
                     "leaves it out: it is left unread",
                     path_.str().c_str());
    return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
}

WebDav::Result<> RemotePlaylistUpdater::confirmLeftOut(WebDav::Client& client, bool namedByMaster) const {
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
    const WebDav::Result<bool> found = client.exists(path_);
    if (found.hasError())
        return WebDav::Result<>::fromError(found.error());
    if (!found.value() && !namedByMaster)
        return WebDav::Result<>();
    if (!found.value()) {
        const auto listed = client.listFolder(path_.parent(), false);
        if (listed.hasError())
            return WebDav::Result<>::fromError(listed.error());
        const WebDav::FolderContent& again = *listed.value();
        if (PlaylistFolderRemoval::showsWhatItHolds(again) && !WatchLayout::listedFile(again, path_))
            return WebDav::Result<>();
    }
    logWarningFormat("[RemotePlaylistUpdater] refresh: %s answers, or is named by the master and listed again, but "
                     "its folder's listing left it out: it is left unread",
                     path_.str().c_str());
    return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
}

bool RemotePlaylistUpdater::trusts(const std::vector<char>& body) const {
    if (!writeFailed_)
        return true;
    return std::find(trustedCopies_.begin(), trustedCopies_.end(), body) != trustedCopies_.end();
}

bool RemotePlaylistUpdater::isPartOfATrustedCopy(const std::vector<char>& body) const {
    return std::any_of(trustedCopies_.begin(), trustedCopies_.end(), [&body](const std::vector<char>& copy) {
        return body.size() < copy.size() && std::equal(body.begin(), body.end(), copy.begin());
    });
}

WebDav::Result<> RemotePlaylistUpdater::put(WebDav::Client& client, const std::vector<char>& data) {
    const WebDav::Result<> stored = client.putData(path_, data, true);
    if (!stored.hasError()) {
        heldCopy_ = data;
        writeFailed_ = false;
        trustedCopies_.clear();
        mayHoldUnreadFile_ = false;
        fileKnown_ = true;
    } else if (!WatchLayout::endsLibraryWork(stored.error())) {
        if (!writeFailed_ && heldCopy_)
            trustedCopies_.push_back(*heldCopy_);
        trustedCopies_.push_back(data);
        writeFailed_ = true;
    }
    return stored;
}

WebDav::Result<> RemotePlaylistUpdater::noteRefusal(const WebDav::Result<>& result) {
    if (!result.hasError() || WatchLayout::endsLibraryWork(result.error()))
        return result;
    if (!refused_)
        refused_ = result.error();
    return WebDav::Result<>();
}

WebDav::Result<> RemotePlaylistUpdater::store(WebDav::Client& client,
                                              const std::shared_ptr<const RemotePlaylist>& playlist) {
    const std::shared_ptr<JSPF::SerializedData> document = JSPF::writePlaylist(playlist);
    const WebDav::Result<> stored = put(client, document->data);
    if (stored.hasError())
        return stored;
    setLoaded(playlist, document->identifier);
    return WebDav::Result<>();
}

WebDav::Result<> RemotePlaylistUpdater::listWholeUploads(WebDav::Client& client, const WebDav::FolderContent& listing,
                                                         const std::vector<UploadRecord::Upload>& recorded) {
    const WholeUploads whole(recorded, listing);
    const std::shared_ptr<const RemotePlaylist> placed = RemotePlaylist::fromPlaylist(whole.place(loaded_, path_));
    if (!placed)
        return WebDav::Result<>();
    // A file written where the folder held none is a copy the library made,
    // as a sync's is: one the watch held before outranks it.
    newCopy_ = newCopy_ || !loaded_;
    const WebDav::Result<> stored = store(client, placed);
    if (!stored.hasError() || WatchLayout::endsLibraryWork(stored.error()))
        return stored;
    // The watch refuses the playlist file. A folder with a playlist file is
    // left as it is, unread, until a reading lists them: taken for files no
    // playlist lists, they would go, and with them a playlist whose file does
    // not list a track yet, a playlist being built. Without a playlist file
    // they go, as they would with no record: kept unlisted, they would fill
    // the watch unseen by the user and by the reservation of room.
    logWarningFormat("[RemotePlaylistUpdater] refresh: %s could not list the whole files sent to it (%d)",
                     path_.str().c_str(), int(stored.error()));
    if (loaded_)
        return stored;
    return writtenInDoubt(client) ? stored : noteRefusal(stored);
}

bool RemotePlaylistUpdater::writtenInDoubt(WebDav::Client& client) {
    // The folder was just listed: a 404 contradicts that listing.
    const auto listed = client.listFolder(path_.parent(), false);
    if (listed.hasError() || !PlaylistFolderRemoval::showsWhatItHolds(*listed.value()))
        return true;
    if (!WatchLayout::listedFile(*listed.value(), path_))
        return false;
    const auto fetched = client.get(path_);
    if (fetched.hasError())
        return true;
    const std::vector<char>& body = fetched.value().body;
    return trusts(body) || isPartOfATrustedCopy(body);
}

WebDav::Result<> RemotePlaylistUpdater::dropMissingTracks(WebDav::Client& client) {
    const std::shared_ptr<const RemotePlaylist> present = RemotePlaylist::fromPlaylist(loaded_);
    if (present == loaded_)
        return WebDav::Result<>();
    if (!present) {
        setLoaded(nullptr, std::string());
        return WebDav::Result<>();
    }
    // A playlist file the watch keeps naming files it lacks is left as it
    // is: the library is not whole until it is written.
    return noteRefusal(store(client, present));
}

void RemotePlaylistUpdater::keepLeftOver(const PlaylistFolderRemoval& removal) {
    strayBytes_ += removal.strayBytes();
    if (removal.sawFolderListing())
        uncountedSubfolders_ = removal.subfoldersLeft();
    const std::set<std::string> inDoubt = removal.inDoubt();
    filesInDoubt_.insert(inDoubt.begin(), inDoubt.end());
}

WebDav::Result<> RemotePlaylistUpdater::clean(WebDav::Client& client,
                                              const std::shared_ptr<WebDav::FolderContent>& listing,
                                              const std::shared_ptr<const RemotePlaylist>& read,
                                              const std::string& readIdentifier) {
    // What the folder holds but no playlist lists is kept only as bytes the
    // watch still holds: a file the watch will not delete is no refusal of
    // the library, and the next reading tries again.
    if (!loaded_) {
        PlaylistFolderRemoval removal(path_);
        const WebDav::Result<> removed = removal.run(client, listing);
        keepLeftOver(removal);
        forgetFileAfter(removal);
        if (read && !removal.playlistFileGone()) {
            // The watch keeps the playlist file: the library holds what it
            // lists, and is not whole, until a reading sees it go. When it
            // cannot tell, the folder is unread: a copy of the playlist held
            // elsewhere must not go for a duplicate of one that may be gone.
            setLoaded(read, readIdentifier);
            if (removal.playlistFileInDoubt())
                return WebDav::Result<>::fromError(removed.error());
            return noteRefusal(removed);
        }
        if (!read && removal.listingContradicted()) {
            // The listing that showed no playlist file may have left it out:
            // the folder is unread, as the playlist may well be there.
            logWarningFormat("[RemotePlaylistUpdater] refresh: %s answers against its own listing: it is left "
                             "unread",
                             path_.parent().str().c_str());
            return removed;
        }
        return WatchLayout::communicationFilter(removed);
    }

    std::set<WebDav::Path> used;
    for (const RemoteTrackPtr& track : loaded_->tracks) {
        const WebDav::Path trackPath(track->path);
        if (!trackPath.isEmptyOrRoot())
            used.insert(trackPath);
    }
    PlaylistFolderRemoval removal(path_);
    const WebDav::Result<> removed = WatchLayout::communicationFilter(removal.removeUnused(client, *listing, used));
    keepLeftOver(removal);
    return removed;
}

WebDav::Result<> RemotePlaylistUpdater::ensureNoUnreadFile(WebDav::Client& client) {
    // A file a listing showed, or the library read or wrote, is not asked
    // after: no answer that leaves it out proves it gone.
    if (!fileKnown_) {
        const WebDav::Result<bool> found = client.exists(path_);
        if (found.hasError())
            return WebDav::Result<>::fromError(found.error());
        if (!found.value()) {
            mayHoldUnreadFile_ = false;
            return WebDav::Result<>();
        }
    }
    // A file the reading did not read, or took for gone with its folder:
    // written over, a playlist this run never read would lose the files it
    // lists and this one does not, which the next reading would delete as
    // listed by nothing.
    logWarningFormat("[RemotePlaylistUpdater] save: %s holds a file the reading did not read: it is not written "
                     "over",
                     path_.str().c_str());
    return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
}

void RemotePlaylistUpdater::forgetFileAfter(const PlaylistFolderRemoval& removal) {
    // A file whose delete failed and that the watch showed still there after
    // is as well known as before.
    if (!removal.playlistFileGone() && (!removal.askedPlaylistFileDelete() || removal.playlistFileKept()))
        return;
    heldCopy_.reset();
    fileKnown_ = false;
}

WebDav::Result<> RemotePlaylistUpdater::listBeforeWrite(WebDav::Client& client) {
    const WebDav::Path folder = path_.parent();
    const auto listed = client.listFolder(folder, false);
    if (listed.hasError()) {
        if (listed.error() != WebDav::Error::NotFound)
            return WebDav::Result<>::fromError(listed.error());
        return client.makeFolders(folder);
    }
    if (!PlaylistFolderRemoval::showsWhatItHolds(*listed.value()))
        return WebDav::Result<>();
    // A file the watch stored while it answered its upload with a failure
    // is in the folder all the same, and no playlist lists it: the listing
    // counts it beside the playlist until a reading settles it, as a reading
    // back that cannot list the folder would count it nowhere. The files the
    // playlist held before are counted as left by the write.
    std::set<WebDav::Path> listedByPlaylist;
    for (const std::shared_ptr<const RemotePlaylist>& playlist : {loaded_, desired_}) {
        if (!playlist)
            continue;
        for (const RemoteTrackPtr& track : playlist->tracks)
            listedByPlaylist.insert(WebDav::Path(track->path));
    }
    strayBytes_ = 0;
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listed.value()->children) {
        if (child && !child->isCollection && child->path != path_ && !listedByPlaylist.count(child->path) &&
            WatchLayout::isListedChild(*listed.value(), *child))
            strayBytes_ += child->contentLength;
    }
    listedBeforeWrite_ = true;
    return WebDav::Result<>();
}

WebDav::Result<bool> RemotePlaylistUpdater::save(WebDav::Client& client) {
    using SaveResult = WebDav::Result<bool>;
    refused_.reset();
    filesInDoubt_.clear();
    listedBeforeWrite_ = false;
    const WebDav::Path folder = path_.parent();
    switch (state()) {
    case Create:
    case Update: {
        if (state_ == Create && mayHoldUnreadFile_) {
            const WebDav::Result<> free = ensureNoUnreadFile(client);
            if (free.hasError()) {
                noteRefusal(free);
                return SaveResult::fromError(free.error());
            }
        }
        // A write the watch answered with a failure may still have made the
        // file: it is a new copy all the same.
        newCopy_ = newCopy_ || state_ == Create;
        const WebDav::Result<> made = listBeforeWrite(client);
        if (made.hasError()) {
            noteRefusal(made);
            return SaveResult::fromError(made.error());
        }
        const WebDav::Result<> stored = put(client, pending_->data);
        if (stored.hasError()) {
            noteRefusal(stored);
            return SaveResult::fromError(stored.error());
        }
        const std::string identifier = pending_->identifier;
        setLoaded(desired_, identifier);
        return SaveResult::fromValue(true);
    }
    case Delete: {
        // Only a playlist's own folder is ever removed whole.
        if (!WatchLayout::isPlaylistFolder(folder)) {
            reset();
            return SaveResult::fromValue(true);
        }
        PlaylistFolderRemoval removal(path_);
        // A playlist made from the record may never have had its file
        // written.
        const WebDav::Result<> removed = removal.run(client, fileKnown_);
        forgetFileAfter(removal);
        if (!removal.playlistFileGone()) {
            // The watch keeps the playlist whole: it stays what the library
            // holds, and the master and all-tracks playlists keep naming it.
            // Its folder holds what the refresh before counted of it.
            const std::shared_ptr<const RemotePlaylist> kept = loaded_;
            const std::string identifier = identifier_;
            setLoaded(kept, identifier);
        } else {
            // A removal that listed the folder counts all it still holds.
            if (removal.listedFolder())
                strayBytes_ = 0;
            keepLeftOver(removal);
            reset();
            newCopy_ = false;
        }
        // Once the playlist file went, what the watch keeps of the folder is
        // only bytes outside any playlist: the removal is done.
        if (removed.hasError() && (!removal.playlistFileGone() || WatchLayout::endsLibraryWork(removed.error()))) {
            noteRefusal(removed);
            return SaveResult::fromError(removed.error());
        }
        return SaveResult::fromValue(true);
    }
    default:
        return SaveResult::fromValue(false);
    }
}

}  // namespace Music
