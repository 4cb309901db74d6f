/*
 * Takes the exclusive lock at construction and keeps it until destruction, so several changes
 * through one object reach shared-lock readers together.
 */
#include "music/sync/tracker/SiteDataStorageWriteLock.h"

#include <utility>

namespace Music {

SiteDataStorageWriteLock::SiteDataStorageWriteLock(std::shared_ptr<SiteDataStorage> storage)
    : storage_(std::move(storage)) {
    // The mutex is not recursive: a thread that already holds this storage's read or write lock
    // must not get here.
    if (storage_)
        lock_ = std::unique_lock<std::shared_mutex>(storage_->sharedMutex());
}

void SiteDataStorageWriteLock::saveTracker(const Site::TrackerInfo& record) {
    if (storage_)
        storage_->saveTracker(record);
}

void SiteDataStorageWriteLock::deleteTracker() {
    if (storage_)
        storage_->deleteTracker();
}

void SiteDataStorageWriteLock::saveUserInfo(const Site::UserInfo& record) {
    if (storage_)
        storage_->saveUserInfo(record);
}

void SiteDataStorageWriteLock::deleteUserInfo() {
    if (storage_)
        storage_->deleteUserInfo();
}

}  // namespace Music
