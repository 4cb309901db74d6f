#include "music/sync/watchlibrary/PlaylistFolderAccount.h"

#include "music/library/RemotePlaylist.h"
#include "music/sync/watchlibrary/PlaylistFolderRemoval.h"
#include "music/sync/watchlibrary/WatchLayout.h"

#include <algorithm>
#include <memory>

namespace Music {

void PlaylistFolderAccount::startRefresh() {
    refused_.reset();
    strayFiles_.clear();
    folderRead_ = false;
    listedBeforeWrite_ = false;
    listedBytes_ = 0;
    listedFiles_.clear();
    filesInDoubt_.clear();
    playlistFileInDoubt_ = false;
}

void PlaylistFolderAccount::startSave() {
    refused_.reset();
    filesInDoubt_.clear();
    listedBeforeWrite_ = false;
}

WebDav::Result<> PlaylistFolderAccount::noteRefusal(const WebDav::Result<>& result) {
    if (!result.hasError() || WatchLayout::endsLibraryWork(result.error()))
        return result;
    if (!refused_)
        refused_ = result.error();
    return WebDav::Result<>();
}

void PlaylistFolderAccount::countListing(const WebDav::FolderContent& listing, const WebDav::Path& playlistFile) {
    folderRead_ = true;
    // What this listing shows replaces what the last one showed; a folder
    // that cannot be listed keeps that.
    uncountedSubfolders_.clear();
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing.children) {
        if (!child || child->path == playlistFile || !WatchLayout::isListedChild(listing, *child))
            continue;
        if (child->isCollection) {
            uncountedSubfolders_.insert(child->path);
        } else {
            listedBytes_ += child->contentLength;
            listedFiles_[child->path.str()] = child->contentLength;
            removedFiles_.erase(child->path.str());
        }
    }
}

void PlaylistFolderAccount::countShown(const WebDav::ObjectInfo& file) {
    listedBytes_ += file.contentLength;
    listedFiles_[file.path.str()] = file.contentLength;
    removedFiles_.erase(file.path.str());
}

void PlaylistFolderAccount::doubtListing() {
    folderRead_ = false;
    listedBytes_ = 0;
    listedFiles_.clear();
}

uint64_t PlaylistFolderAccount::strayBytes() const {
    uint64_t bytes = 0;
    for (const auto& file : strayFiles_)
        bytes += file.second;
    return bytes;
}

uint64_t PlaylistFolderAccount::listedBytes(const std::set<std::string>& sentAgain) const {
    uint64_t replaced = 0;
    for (const std::string& file : sentAgain) {
        const auto listed = listedFiles_.find(file);
        if (listed != listedFiles_.end())
            replaced += listed->second;
    }
    return listedBytes_ - std::min(listedBytes_, replaced);
}

std::map<std::string, uint64_t> PlaylistFolderAccount::listedFiles(const std::set<std::string>& sentAgain) const {
    std::map<std::string, uint64_t> files;
    for (const auto& file : listedFiles_) {
        if (!sentAgain.count(file.first) && !removedFiles_.count(file.first))
            files.insert(file);
    }
    return files;
}

uint64_t PlaylistFolderAccount::goneBytes(const RemotePlaylist& playlist) const {
    if (!folderRead_)
        return 0;
    uint64_t bytes = 0;
    for (const RemoteTrackPtr& track : playlist.tracks) {
        if (!track || track->state != RemoteTrack::Present)
            continue;
        const std::string file = WebDav::Path(track->path).str();
        if (removedFiles_.count(file) && !listedFiles_.count(file))
            bytes += uint64_t(std::max<int64_t>(track->sizeInBytes(), 0));
    }
    return bytes;
}

void PlaylistFolderAccount::countBeforeWrite(const WebDav::FolderContent& listing, const WebDav::Path& playlistFile,
                                             const std::set<WebDav::Path>& listedByPlaylist) {
    strayFiles_.clear();
    // This listing replaces what the last one showed of the folder.
    listedBytes_ = 0;
    listedFiles_.clear();
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing.children) {
        if (!child || child->isCollection || child->path == playlistFile ||
            !WatchLayout::isListedChild(listing, *child))
            continue;
        listedBytes_ += child->contentLength;
        listedFiles_[child->path.str()] = child->contentLength;
        if (!listedByPlaylist.count(child->path))
            strayFiles_[child->path.str()] = child->contentLength;
    }
    listedBeforeWrite_ = true;
}

void PlaylistFolderAccount::keepLeftOver(const PlaylistFolderRemoval& removal) {
    for (const auto& file : removal.strayFiles())
        strayFiles_[file.first] = file.second;
    noteRemoved(removal);
}

void PlaylistFolderAccount::noteRemoved(const PlaylistFolderRemoval& removal) {
    // The files the watch deleted are no room the folder still takes, even
    // while it is counted by the listing taken before they went.
    listedBytes_ -= std::min(listedBytes_, removal.removedBytes());
    removedFiles_.insert(removal.removedFiles().begin(), removal.removedFiles().end());
    if (removal.sawFolderListing())
        uncountedSubfolders_ = removal.subfoldersLeft();
    const std::set<std::string> inDoubt = removal.inDoubt();
    filesInDoubt_.insert(inDoubt.begin(), inDoubt.end());
}

void PlaylistFolderAccount::notePlaylistFile(const PlaylistFolderRemoval& removal) {
    if (removal.playlistFileInDoubt())
        playlistFileInDoubt_ = true;
    else if (removal.playlistFileGone() || removal.playlistFileKept() || removal.listedFolder())
        playlistFileInDoubt_ = false;
}

}  // namespace Music
