#include "music/sync/watchlibrary/PlaylistFolderAccount.h"

#include "music/sync/watchlibrary/PlaylistFolderRemoval.h"
#include "music/sync/watchlibrary/WatchLayout.h"

#include <algorithm>
#include <memory>

namespace Music {

void PlaylistFolderAccount::startRefresh() {
    refused_.reset();
    strayBytes_ = 0;
    folderRead_ = false;
    listedBeforeWrite_ = false;
    listedBytes_ = 0;
    listedFiles_.clear();
    filesInDoubt_.clear();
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
        }
    }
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

void PlaylistFolderAccount::countBeforeWrite(const WebDav::FolderContent& listing, const WebDav::Path& playlistFile,
                                             const std::set<WebDav::Path>& listedByPlaylist) {
    strayBytes_ = 0;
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
            strayBytes_ += child->contentLength;
    }
    listedBeforeWrite_ = true;
}

void PlaylistFolderAccount::keepLeftOver(const PlaylistFolderRemoval& removal) {
    strayBytes_ += removal.strayBytes();
    // The files the watch deleted are no room the folder still takes, even
    // while it is counted by the listing taken before they went.
    listedBytes_ -= std::min(listedBytes_, removal.removedBytes());
    if (removal.sawFolderListing())
        uncountedSubfolders_ = removal.subfoldersLeft();
    const std::set<std::string> inDoubt = removal.inDoubt();
    filesInDoubt_.insert(inDoubt.begin(), inDoubt.end());
}

}  // namespace Music
