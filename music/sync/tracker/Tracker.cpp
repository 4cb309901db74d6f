/*
 * Ties one watch's record to the storage manager, upload record and folder notes made for its
 * wireId. The mutex guards the record, the one member that changes; the others are fixed pointers
 * and are read without it.
 */
#include "music/sync/tracker/Tracker.h"

#include "toolkit/MVScopedRecursiveLock.h"

#include <utility>

namespace Music {

std::shared_ptr<Tracker> Tracker::create(const Site::TrackerInfo& record, const std::shared_ptr<Site::API>& api) {
    if (record.data.wireId.empty())
        return nullptr;
    // The three helpers are keyed by this wireId, which is why a later record with another one is
    // never stored here.
    return std::make_shared<Tracker>(record, TrackerStorageManager::create(record.data.wireId, api),
                                     UploadRecord::forWatch(record.data.wireId),
                                     FolderNotes::forWatch(record.data.wireId));
}

Tracker::Tracker(const Site::TrackerInfo& record, std::shared_ptr<TrackerStorageManager> storageManager,
                 std::shared_ptr<UploadRecord> uploadRecord, std::shared_ptr<FolderNotes> folderNotes)
    : storageManager_(std::move(storageManager)),
      uploadRecord_(std::move(uploadRecord)),
      folderNotes_(std::move(folderNotes)),
      trackerInfo_(record) {}

Site::TrackerInfo Tracker::trackerInfo() {
    MVScopedRecursiveLock lock(mutex_);
    return trackerInfo_;
}

bool Tracker::isSameDevice(const Site::TrackerInfo& record) {
    MVScopedRecursiveLock lock(mutex_);
    return trackerInfo_.data.wireId == record.data.wireId;
}

void Tracker::setTrackerInfo(const Site::TrackerInfo& record) {
    // isSameDevice locks the mutex again, which works because it is recursive; holding it here
    // keeps the check and the assignment together.
    MVScopedRecursiveLock lock(mutex_);
    if (isSameDevice(record))
        trackerInfo_ = record;
}

std::shared_ptr<const StorageInfo> Tracker::storageInfo() {
    return storageManager_->storageInfo();
}

}  // namespace Music
