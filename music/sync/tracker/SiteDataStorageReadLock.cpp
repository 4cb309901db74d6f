/*
 * Holds the shared lock for the object's whole life, so loads through one object see no change
 * made under the exclusive lock in between.
 */
#include "music/sync/tracker/SiteDataStorageReadLock.h"

#include <utility>

namespace Music {
namespace {

std::shared_mutex& fallbackMutex() {
    static std::shared_mutex mutex;
    return mutex;
}

}  // namespace

// The lock picks its mutex from storage_, which must therefore be declared first.
SiteDataStorageReadLock::SiteDataStorageReadLock(std::shared_ptr<SiteDataStorage> storage)
    : storage_(std::move(storage)), lock_(storage_ ? storage_->sharedMutex() : fallbackMutex()) {}

std::optional<Site::TrackerInfo> SiteDataStorageReadLock::loadTrackers() {
    return storage_ ? storage_->loadTrackers() : std::nullopt;
}

std::optional<Site::UserInfo> SiteDataStorageReadLock::loadUserInfo() {
    return storage_ ? storage_->loadUserInfo() : std::nullopt;
}

}  // namespace Music
