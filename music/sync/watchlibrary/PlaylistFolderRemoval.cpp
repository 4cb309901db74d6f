#include "music/sync/watchlibrary/PlaylistFolderRemoval.h"

#include "music/sync/watchlibrary/WatchDeletes.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "toolkit/LogRoute.h"

#include <vector>

namespace Music {

namespace {

WebDav::Result<> unproven(const WebDav::FolderContent& listing) {
    logWarningFormat("[PlaylistFolderRemoval] the listing of %s names what is not in it: the folder stays",
                     listing.folder ? listing.folder->path.str().c_str() : "a folder");
    return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
}

}  // namespace

PlaylistFolderRemoval::PlaylistFolderRemoval(const WebDav::Path& playlistFile) : playlistFile_(playlistFile) {}

bool PlaylistFolderRemoval::showsWhatItHolds(const WebDav::FolderContent& listing) {
    if (!listing.folder)
        return false;
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing.children) {
        if (child && child->path != listing.folder->path && !WatchLayout::isListedChild(listing, *child))
            return false;
    }
    return true;
}

void PlaylistFolderRemoval::noteSubfolders(const WebDav::FolderContent& listing) {
    sawFolderListing_ = true;
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing.children) {
        if (child && child->isCollection && WatchLayout::isListedChild(listing, *child))
            subfolders_.insert(child->path);
    }
}

uint64_t PlaylistFolderRemoval::strayBytes() const {
    uint64_t bytes = 0;
    for (const auto& file : strayFiles())
        bytes += file.second;
    return bytes;
}

std::map<std::string, uint64_t> PlaylistFolderRemoval::strayFiles() const {
    std::map<std::string, uint64_t> files = refused_.heldFiles();
    files.insert(strayFiles_.begin(), strayFiles_.end());
    return files;
}

std::set<WebDav::Path> PlaylistFolderRemoval::subfoldersLeft() const {
    std::set<WebDav::Path> left;
    for (const WebDav::Path& folder : subfolders_) {
        if (!removedFolders_.count(folder))
            left.insert(folder);
    }
    return left;
}

WebDav::Result<> PlaylistFolderRemoval::removeFile(WebDav::Client& client, const WebDav::FolderContent& listing,
                                                   const WebDav::ObjectInfo& file) {
    if (file.isCollection || !WatchLayout::isListedChild(listing, file))
        return WebDav::Result<>::fromError(WebDav::Error::GeneralFailure);
    return WatchDeletes::listed(client, file.path);
}

WebDav::Result<> PlaylistFolderRemoval::run(WebDav::Client& client, bool held) {
    // Nothing goes before the folder is listed: a playlist file deleted ahead
    // of a listing the watch then refuses leaves the folder's files without
    // their playlist, and the master and all-tracks files naming a playlist
    // that is gone. A folder that cannot be listed keeps everything.
    const WebDav::Path folder = playlistFile_.parent();
    const auto listed = client.listFolder(folder, false);
    if (listed.hasError()) {
        // A folder of a file the library does not hold that is not there
        // holds no playlist; a 404 on the folder of a file it holds
        // contradicts what it knows.
        if (listed.error() == WebDav::Error::NotFound && !held)
            return confirmGone(client);
        logWarningFormat("[PlaylistFolderRemoval] %s cannot be listed (%d): the playlist stays whole",
                         folder.str().c_str(), int(listed.error()));
        return WebDav::Result<>::fromError(listed.error() == WebDav::Error::NotFound ? WebDav::Error::HttpFailure
                                                                                     : listed.error());
    }
    if (held && showsWhatItHolds(*listed.value()) && !WatchLayout::listedFile(*listed.value(), playlistFile_)) {
        // One listing that leaves out a file the library holds is no proof
        // that it went: taken for gone, the folder would go with it.
        logWarningFormat("[PlaylistFolderRemoval] the listing of %s leaves out the playlist file the library holds: "
                         "the playlist stays whole",
                         folder.str().c_str());
        return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
    }
    return run(client, listed.value());
}

WebDav::Result<> PlaylistFolderRemoval::confirmGone(WebDav::Client& client) {
    // One 404 is one answer, and the file may still be there: its delete
    // refused and the listing after it refused too leave it in doubt, not
    // gone. Only the file's own 404 agrees; taken for gone on the folder's
    // alone, the playlist would lose its master entry while the watch
    // holds it whole.
    const WebDav::Result<bool> found = client.exists(playlistFile_);
    if (!found.hasError() && !found.value()) {
        playlistFileGone_ = true;
        return WebDav::Result<>();
    }
    logWarningFormat("[PlaylistFolderRemoval] %s answers 404 but its playlist file's own request does not agree: "
                     "the playlist stays whole",
                     playlistFile_.parent().str().c_str());
    return WebDav::Result<>::fromError(found.hasError() ? found.error() : WebDav::Error::HttpFailure);
}

WebDav::Result<> PlaylistFolderRemoval::run(WebDav::Client& client,
                                            const std::shared_ptr<WebDav::FolderContent>& listing) {
    if (!listing || !listing->folder)
        return run(client, false);
    listedFolder_ = true;
    noteSubfolders(*listing);
    if (!showsWhatItHolds(*listing)) {
        keepListed(*listing);
        return unproven(*listing);
    }
    // The playlist file goes last, once every other file went: a folder the
    // watch keeps part of without its playlist file holds files that no
    // playlist lists and no one sees again, while a playlist whose file
    // stays is still the library's, its removal tried again at the next run.
    const WebDav::Result<> others = settle(client, removeChildren(client, *listing, 0));
    if (others.hasError() && WatchLayout::endsLibraryWork(others.error()))
        return others;
    if (!strayFiles().empty()) {
        logWarningFormat("[PlaylistFolderRemoval] %s keeps files whose delete failed: its playlist file stays",
                         playlistFile_.parent().str().c_str());
        return others.hasError() ? others : WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
    }
    std::shared_ptr<WebDav::FolderContent> left;
    if (WatchLayout::listedFile(*listing, playlistFile_)) {
        askedPlaylistFileDelete_ = true;
        const WebDav::Result<> deleted = WatchDeletes::listed(client, playlistFile_);
        if (deleted.hasError()) {
            if (WatchLayout::endsLibraryWork(deleted.error()))
                return deleted;
            // The watch may have carried the delete out all the same: a
            // listing taken now decides. The playlist stays while it shows
            // the playlist file, or cannot be taken.
            const auto listed = client.listFolder(playlistFile_.parent(), false);
            if (!listed.hasError())
                noteSubfolders(*listed.value());
            if (listed.hasError() || WatchLayout::listedFile(*listed.value(), playlistFile_)) {
                playlistFileKept_ = !listed.hasError();
                if (!listed.hasError())
                    keepListed(*listed.value());
                return listed.hasError() ? leaveInDoubt(deleted, listed.error()) : deleted;
            }
            // A listing that leaves the file out is one answer against the
            // delete's own: only the file's 404 agrees that it went. Taken
            // for gone on the listing alone, the folder's delete would take
            // the playlist file with it.
            const WebDav::Result<bool> found = client.exists(playlistFile_);
            if (found.hasError() || found.value()) {
                playlistFileKept_ = !found.hasError();
                return found.hasError() ? leaveInDoubt(deleted, found.error()) : deleted;
            }
            left = listed.value();
        }
    }
    playlistFileGone_ = true;
    // What came into the folder since its first listing goes before it.
    if (left)
        return settle(client, removeListed(client, *left, 0));
    return removeFolderItself(client, *listing, 0);
}

WebDav::Result<> PlaylistFolderRemoval::leaveInDoubt(const WebDav::Result<>& deleted, WebDav::Error listing) {
    logWarningFormat("[PlaylistFolderRemoval] the delete of %s failed (%d) and its folder cannot be listed (%d): "
                     "whether it went is unknown",
                     playlistFile_.str().c_str(), int(deleted.error()), int(listing));
    playlistFileInDoubt_ = true;
    // A lost link ends the library's work, whatever the delete answered.
    return WatchLayout::endsLibraryWork(listing) ? WebDav::Result<>::fromError(listing) : deleted;
}

WebDav::Result<> PlaylistFolderRemoval::removeUnused(WebDav::Client& client, const WebDav::FolderContent& listing,
                                                     const std::set<WebDav::Path>& used) {
    noteSubfolders(listing);
    WebDav::Result<> firstRefusal;
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing.children) {
        if (!child || !WatchLayout::isListedChild(listing, *child) || child->path == playlistFile_ ||
            used.count(child->path))
            continue;
        const WebDav::Result<> deleted = removeChild(client, *child, 0);
        if (!deleted.hasError()) {
            noteRemoved(*child);
            continue;
        }
        if (WatchLayout::endsLibraryWork(deleted.error()))
            return deleted;
        keepRefused(*child, deleted);
        if (!firstRefusal.hasError())
            firstRefusal = deleted;
    }
    return settle(client, firstRefusal);
}

void PlaylistFolderRemoval::keepRefused(const WebDav::ObjectInfo& child, const WebDav::Result<>& removal) {
    if (!child.isCollection && removal.hasError() && !WatchLayout::endsLibraryWork(removal.error()))
        refused_.add(child);
    else
        strayFiles_[child.path.str()] = child.contentLength;
}

WebDav::Result<> PlaylistFolderRemoval::settle(WebDav::Client& client, const WebDav::Result<>& removal) {
    if (refused_.empty() || (removal.hasError() && WatchLayout::endsLibraryWork(removal.error())))
        return removal;
    const WebDav::Result<> settled = refused_.settle(client);
    return settled.hasError() ? settled : removal;
}

void PlaylistFolderRemoval::noteRemoved(const WebDav::ObjectInfo& child) {
    if (child.isCollection)
        return;
    removedBytes_ += child.contentLength;
    removedFiles_.insert(child.path.str());
}

void PlaylistFolderRemoval::keepListed(const WebDav::FolderContent& listing) {
    for (const std::shared_ptr<WebDav::ObjectInfo>& held : listing.children) {
        if (held && WatchLayout::isListedChild(listing, *held) && held->path != playlistFile_)
            strayFiles_[held->path.str()] = held->contentLength;
    }
}

WebDav::Result<> PlaylistFolderRemoval::removeChild(WebDav::Client& client, const WebDav::ObjectInfo& child,
                                                    size_t depth) {
    // Every child comes from a listing: a 404 on its delete is no proof
    // that it is gone, and its bytes stay counted.
    if (!child.isCollection)
        return WatchDeletes::listed(client, child.path);
    if (depth >= MaxTreeDepth) {
        logErrorFormat("[PlaylistFolderRemoval] %s nests folders deeper than a playlist's folder holds: it stays",
                       child.path.str().c_str());
        return WebDav::Result<>::fromError(WebDav::Error::GeneralFailure);
    }
    // A 404 on a folder its parent's listing just showed proves nothing
    // either.
    const auto listed = client.listFolder(child.path, false);
    if (listed.hasError() && listed.error() == WebDav::Error::NotFound) {
        listingContradicted_ = true;
        return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
    }
    if (listed.hasError())
        return WebDav::Result<>::fromError(listed.error());
    return removeListed(client, *listed.value(), depth + 1);
}

WebDav::Result<> PlaylistFolderRemoval::removeChildren(WebDav::Client& client, const WebDav::FolderContent& listing,
                                                       size_t depth) {
    std::vector<std::shared_ptr<WebDav::ObjectInfo>> left;
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing.children) {
        if (child && WatchLayout::isListedChild(listing, *child) && child->path != playlistFile_)
            left.push_back(child);
    }
    WebDav::Result<> firstFailure;
    for (size_t i = 0; i < left.size(); ++i) {
        const WebDav::ObjectInfo& child = *left[i];
        const WebDav::Result<> deleted = removeChild(client, child, depth);
        if (!deleted.hasError()) {
            if (depth == 0)
                noteRemoved(child);
            continue;
        }
        logWarningFormat("[PlaylistFolderRemoval] %s stays on the watch (%d)", child.path.str().c_str(),
                         int(deleted.error()));
        if (depth == 0)
            keepRefused(child, deleted);
        if (WatchLayout::endsLibraryWork(deleted.error())) {
            for (size_t j = i + 1; depth == 0 && j < left.size(); ++j)
                strayFiles_[left[j]->path.str()] = left[j]->contentLength;
            return deleted;
        }
        if (!firstFailure.hasError())
            firstFailure = deleted;
    }
    return firstFailure;
}

WebDav::Result<> PlaylistFolderRemoval::removeListed(WebDav::Client& client, const WebDav::FolderContent& listing,
                                                     size_t depth) {
    if (!showsWhatItHolds(listing)) {
        if (depth == 0)
            keepListed(listing);
        return unproven(listing);
    }
    const WebDav::Result<> children = removeChildren(client, listing, depth);
    if (children.hasError())
        return children;
    return removeFolderItself(client, listing, depth);
}

WebDav::Result<> PlaylistFolderRemoval::removeFolderItself(WebDav::Client& client,
                                                           const WebDav::FolderContent& listing, size_t depth) {
    const WebDav::Result<> removed = WatchDeletes::emptiedFolder(client, listing.folder->path);
    if (!removed.hasError()) {
        removedFolders_.insert(listing.folder->path);
        return removed;
    }
    if (removed.error() == WebDav::Error::NotFound)
        return settleFolderNotFound(client, listing, depth);
    logWarningFormat("[PlaylistFolderRemoval] the empty folder %s stays on the watch (%d)",
                     listing.folder->path.str().c_str(), int(removed.error()));
    return removed;
}

WebDav::Result<> PlaylistFolderRemoval::settleFolderNotFound(WebDav::Client& client,
                                                             const WebDav::FolderContent& listing, size_t depth) {
    const WebDav::Path& folder = listing.folder->path;
    const auto listed = client.listFolder(folder, false);
    if (listed.hasError() && listed.error() == WebDav::Error::NotFound) {
        logWarningFormat("[PlaylistFolderRemoval] %s was just listed but its delete and a listing after it answer "
                         "404: it is gone",
                         folder.str().c_str());
        removedFolders_.insert(folder);
        return WebDav::Result<>();
    }
    if (listed.hasError() || !showsWhatItHolds(*listed.value()) ||
        WatchLayout::listedFile(*listed.value(), playlistFile_)) {
        // Nothing agrees with either answer: the listing taken before the
        // delete proves nothing of what the folder holds, the playlist file
        // included.
        logWarningFormat("[PlaylistFolderRemoval] %s was just listed but its delete answers 404: what it holds "
                         "is not known",
                         folder.str().c_str());
        listingContradicted_ = true;
        const bool lost = listed.hasError() && WatchLayout::endsLibraryWork(listed.error());
        return WebDav::Result<>::fromError(lost ? listed.error() : WebDav::Error::HttpFailure);
    }
    // Two listings against the delete's one answer: the folder stays, and
    // holds what the second one shows. Left in doubt, the bytes of the files
    // the removal deleted stayed reserved.
    logWarningFormat("[PlaylistFolderRemoval] %s answers its delete with 404 but is listed again: it stays on the "
                     "watch",
                     folder.str().c_str());
    if (depth == 0) {
        noteSubfolders(*listed.value());
        keepListed(*listed.value());
    }
    return WebDav::Result<>::fromError(WebDav::Error::HttpFailure);
}

}  // namespace Music
