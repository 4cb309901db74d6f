#pragma once

#include "music/sync/tracker/StorageInfo.h"
#include "music/sync/tracker/TrackerStorageManager.h"
#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "site/TrackerInfo.h"

#include <memory>
#include <mutex>

namespace Site {
class API;
}

namespace Music {

// The watch the music feature works with: its web API record and its storage
// accounting. Updates of the same watch keep the object.
class Tracker {
public:
    // Empty when the record has no wireId.
    static std::shared_ptr<Tracker> create(const Site::TrackerInfo& record, const std::shared_ptr<Site::API>& api);

    Tracker(const Site::TrackerInfo& record, std::shared_ptr<TrackerStorageManager> storageManager,
            std::shared_ptr<UploadRecord> uploadRecord = nullptr, std::shared_ptr<FolderNotes> folderNotes = nullptr);

    Site::TrackerInfo trackerInfo();
    bool isSameDevice(const Site::TrackerInfo& record);
    // Only a record of the same watch replaces the stored one.
    void setTrackerInfo(const Site::TrackerInfo& record);
    const std::shared_ptr<TrackerStorageManager>& storageManager() const { return storageManager_; }
    std::shared_ptr<const StorageInfo> storageInfo();
    // The uploads this watch took whole; fixed at creation, empty when the
    // tracker was made without one.
    const std::shared_ptr<UploadRecord>& uploadRecord() const { return uploadRecord_; }
    // What the library last knew of this watch's folders; fixed at
    // creation, empty when the tracker was made without it.
    const std::shared_ptr<FolderNotes>& folderNotes() const { return folderNotes_; }

private:
    const std::shared_ptr<TrackerStorageManager> storageManager_;
    const std::shared_ptr<UploadRecord> uploadRecord_;
    const std::shared_ptr<FolderNotes> folderNotes_;
    std::recursive_mutex mutex_;
    Site::TrackerInfo trackerInfo_;
};

}  // namespace Music
