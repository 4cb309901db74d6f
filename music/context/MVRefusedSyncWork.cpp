#include "music/context/MVRefusedSyncWork.h"

#include "music/library/LocalPlaylist.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/engine/SyncError.h"
#include "music/sync/service/SyncServiceResult.h"
#include "music/sync/tasks/SyncServiceOperation.h"

void MVRefusedSyncWork::operationFinished(const std::shared_ptr<Music::SyncServiceOperation>& operation) {
    if (!operation)
        return;
    const Music::SyncServiceOperation::Status status = operation->status();
    const bool failed = status.state == Music::SyncServiceOperation::Finished && status.error &&
                        *status.error != static_cast<int>(Music::SyncError::Cancelled);
    if (failed)
        failedInRun_[operation->identifier()] = operation->playlist();
    else
        failedInRun_.erase(operation->identifier());
}

void MVRefusedSyncWork::runFinished(const std::shared_ptr<const Music::SyncServiceResult>& result,
                                    const DeleteList& playlistsToDelete, const UploadList& playlistsToUpload) {
    refused_.clear();
    leftShort_ = result && result->leftPlaylistsShort();
    // A reading that left folders unread cannot tell work the watch refused
    // from work it carried out with the answers lost: the same lists run
    // once more, reading the watch again. Twice in a row, the work waits as
    // usual, so that a folder the watch never lets be read starts no run
    // after run.
    const bool doubted = leftShort_ && !result->unreadFolders.empty();
    triedAgain_ = doubted && !triedAgain_;
    if (leftShort_)
        refused_.swap(failedInRun_);
    else if (result && result->errorKind == static_cast<int>(Music::SyncErrorKind::OutOfSpace))
        refused_ = handedOver(playlistsToDelete, playlistsToUpload);
    failedInRun_.clear();
}

void MVRefusedSyncWork::clear() {
    failedInRun_.clear();
    refused_.clear();
    leftShort_ = false;
    triedAgain_ = false;
}

void MVRefusedSyncWork::keepOnly(const DeleteList& playlistsToDelete, const UploadList& playlistsToUpload) {
    const Work handed = handedOver(playlistsToDelete, playlistsToUpload);
    for (auto entry = refused_.begin(); entry != refused_.end();) {
        const auto same = handed.find(entry->first);
        if (same == handed.end() || same->second != entry->second)
            entry = refused_.erase(entry);
        else
            ++entry;
    }
}

bool MVRefusedSyncWork::covers(const DeleteList& playlistsToDelete, const UploadList& playlistsToUpload) const {
    if (triedAgain_)
        return false;
    const Work handed = handedOver(playlistsToDelete, playlistsToUpload);
    for (const auto& entry : handed) {
        const auto refused = refused_.find(entry.first);
        if (refused == refused_.end() || refused->second != entry.second)
            return false;
    }
    return !handed.empty();
}

std::vector<std::string> MVRefusedSyncWork::identities() const {
    std::vector<std::string> identities;
    for (const auto& entry : refused_)
        identities.push_back(entry.first);
    return identities;
}

std::map<std::string, std::shared_ptr<const Music::LocalPlaylist>> MVRefusedSyncWork::uploadsLeftShort() const {
    std::map<std::string, std::shared_ptr<const Music::LocalPlaylist>> uploads;
    for (const auto& entry : failedInRun_) {
        if (entry.second)
            uploads.insert(entry);
    }
    if (!leftShort_)
        return uploads;
    for (const auto& entry : refused_) {
        if (entry.second)
            uploads.insert(entry);
    }
    return uploads;
}

MVRefusedSyncWork::Work MVRefusedSyncWork::handedOver(const DeleteList& playlistsToDelete,
                                                      const UploadList& playlistsToUpload) {
    Work handed;
    for (const auto& playlist : playlistsToDelete) {
        // The removal of a copy no reading showed (its folder left unread)
        // is no work of its own: a run started for other work takes it on
        // where its reading finds the copy, and one that finds none refuses
        // nothing of it.
        if (playlist && !playlist->remotePath.empty())
            handed[playlist->description.identity.text] = nullptr;
    }
    for (const auto& playlist : playlistsToUpload) {
        if (playlist)
            handed.emplace(playlist->description.identity.text, playlist);
    }
    return handed;
}
