#include "music/sync/watchlibrary/PlaylistFolderAccount.h"

#include "music/library/RemotePlaylist.h"
#include "music/sync/watchlibrary/PlaylistFolderRemoval.h"
#include "music/sync/watchlibrary/WatchLayout.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace Music {

PlaylistFolderAccount::PlaylistFolderAccount(std::shared_ptr<PathRecord> paths, std::string playlistFile)
    : paths_(std::move(paths)), playlistFile_(std::move(playlistFile)) {}

void PlaylistFolderAccount::startRefresh() {
    Facts& held = facts();
    held.refused.reset();
    held.strayFiles.clear();
    held.folderRead = false;
    held.listedBeforeWrite = false;
    held.listedBytes = 0;
    held.listedFiles.clear();
    held.filesInDoubt.clear();
    paths_->noteDeleteSettled(playlistFile_);
}

void PlaylistFolderAccount::startSave() {
    Facts& held = facts();
    held.refused.reset();
    held.filesInDoubt.clear();
    held.listedBeforeWrite = false;
}

WebDav::Result<> PlaylistFolderAccount::noteRefusal(const WebDav::Result<>& result) {
    Facts& held = facts();
    if (!result.hasError() || WatchLayout::endsLibraryWork(result.error()))
        return result;
    if (!held.refused)
        held.refused = result.error();
    return WebDav::Result<>();
}

void PlaylistFolderAccount::countListing(const WebDav::FolderContent& listing, const WebDav::Path& playlistFile) {
    Facts& held = facts();
    held.folderRead = true;
    // What this listing shows replaces what the last one showed; a folder
    // that cannot be listed keeps that.
    held.uncountedSubfolders.clear();
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing.children) {
        if (!child || child->path == playlistFile || !WatchLayout::isListedChild(listing, *child))
            continue;
        if (child->isCollection) {
            held.uncountedSubfolders.insert(child->path);
        } else {
            held.listedBytes += child->contentLength;
            held.listedFiles[child->path.str()] = child->contentLength;
            held.removedFiles.erase(child->path.str());
        }
    }
}

void PlaylistFolderAccount::countShown(const WebDav::ObjectInfo& file) {
    Facts& held = facts();
    held.listedBytes += file.contentLength;
    held.listedFiles[file.path.str()] = file.contentLength;
    held.removedFiles.erase(file.path.str());
}

void PlaylistFolderAccount::doubtListing() {
    Facts& held = facts();
    held.folderRead = false;
    held.listedBytes = 0;
    held.listedFiles.clear();
}

uint64_t PlaylistFolderAccount::strayBytes() const {
    const Facts& held = facts();
    uint64_t bytes = 0;
    for (const auto& file : held.strayFiles)
        bytes += file.second;
    return bytes;
}

uint64_t PlaylistFolderAccount::listedBytes(const std::set<std::string>& sentAgain) const {
    const Facts& held = facts();
    uint64_t replaced = 0;
    for (const std::string& file : sentAgain) {
        const auto listed = held.listedFiles.find(file);
        if (listed != held.listedFiles.end())
            replaced += listed->second;
    }
    return held.listedBytes - std::min(held.listedBytes, replaced);
}

std::map<std::string, uint64_t> PlaylistFolderAccount::listedFiles(const std::set<std::string>& sentAgain) const {
    const Facts& held = facts();
    std::map<std::string, uint64_t> files;
    for (const auto& file : held.listedFiles) {
        if (!sentAgain.count(file.first) && !held.removedFiles.count(file.first))
            files.insert(file);
    }
    return files;
}

uint64_t PlaylistFolderAccount::goneBytes(const RemotePlaylist& playlist) const {
    const Facts& held = facts();
    if (!held.folderRead)
        return 0;
    uint64_t bytes = 0;
    for (const RemoteTrackPtr& track : playlist.tracks) {
        if (!track || track->state != RemoteTrack::Present)
            continue;
        const std::string file = WebDav::Path(track->path).str();
        if (held.removedFiles.count(file) && !held.listedFiles.count(file))
            bytes += uint64_t(std::max<int64_t>(track->sizeInBytes(), 0));
    }
    return bytes;
}

void PlaylistFolderAccount::countBeforeWrite(const WebDav::FolderContent& listing, const WebDav::Path& playlistFile,
                                             const std::set<WebDav::Path>& listedByPlaylist) {
    Facts& held = facts();
    held.strayFiles.clear();
    // This listing replaces what the last one showed of the folder.
    held.listedBytes = 0;
    held.listedFiles.clear();
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing.children) {
        if (!child || child->isCollection || child->path == playlistFile ||
            !WatchLayout::isListedChild(listing, *child))
            continue;
        held.listedBytes += child->contentLength;
        held.listedFiles[child->path.str()] = child->contentLength;
        if (!listedByPlaylist.count(child->path))
            held.strayFiles[child->path.str()] = child->contentLength;
    }
    held.listedBeforeWrite = true;
}

void PlaylistFolderAccount::keepLeftOver(const PlaylistFolderRemoval& removal) {
    Facts& held = facts();
    for (const auto& file : removal.strayFiles())
        held.strayFiles[file.first] = file.second;
    noteRemoved(removal);
}

void PlaylistFolderAccount::noteRemoved(const PlaylistFolderRemoval& removal) {
    Facts& held = facts();
    // The files the watch deleted are no room the folder still takes, even
    // while it is counted by the listing taken before they went.
    held.listedBytes -= std::min(held.listedBytes, removal.removedBytes());
    held.removedFiles.insert(removal.removedFiles().begin(), removal.removedFiles().end());
    if (removal.sawFolderListing())
        held.uncountedSubfolders = removal.subfoldersLeft();
    const std::set<std::string> inDoubt = removal.inDoubt();
    held.filesInDoubt.insert(inDoubt.begin(), inDoubt.end());
}

void PlaylistFolderAccount::notePlaylistFile(const PlaylistFolderRemoval& removal) {
    if (removal.playlistFileInDoubt())
        paths_->noteDeleteInDoubt(playlistFile_);
    else if (removal.playlistFileGone() || removal.playlistFileKept() || removal.listedFolder())
        paths_->noteDeleteSettled(playlistFile_);
}

void PlaylistFolderAccount::notePlaylistFileWritten() {
    paths_->noteDeleteSettled(playlistFile_);
}

}  // namespace Music
