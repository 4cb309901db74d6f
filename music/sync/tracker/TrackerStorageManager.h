#pragma once

#include "music/sync/tracker/StorageInfo.h"
#include "site/API.h"

#include <memory>
#include <mutex>
#include <string>

namespace Music {

// The cache of one watch's storage listing in the web API, and the music
// feature's reservations in it. One storage exchange with the web API runs at
// a time per watch; the cache keeps its contents after a failed call.
//
// Lock order: the operations mutex, then the data mutex.
class TrackerStorageManager {
public:
    using StorageResult = Site::Result<std::shared_ptr<const StorageInfo>>;

    static std::shared_ptr<TrackerStorageManager> create(const std::string& deviceId,
                                                         std::shared_ptr<Site::API> api);

    TrackerStorageManager(std::string deviceId, std::shared_ptr<Site::API> api);

    // Empty before the first load.
    std::shared_ptr<const StorageInfo> storageInfo();
    // The full services load the first time, the light storage listing after.
    StorageResult refresh(const Site::CancellationCheck& check);
    // The listing held, as the last read or reservation left it; the full
    // load when none is held yet.
    StorageResult held(const Site::CancellationCheck& check);
    // Sends a reservation for the entry's service; a version the web API
    // rejects is fetched anew and tried once more, and a second rejection
    // gives Site::UnexpectedReply.
    StorageResult reserve(const Site::ServiceStorage& entry, const Site::CancellationCheck& check);

private:
    StorageResult loadServices(const Site::CancellationCheck& check);
    StorageResult refreshStorage(const Site::CancellationCheck& check);
    // False when the listing cannot be applied and the full load is needed.
    bool applyStorage(const Site::DeviceStorage& listing);
    StorageResult current();

    const std::string deviceId_;
    const std::shared_ptr<Site::API> api_;
    std::recursive_mutex operationsMutex_;
    std::recursive_mutex dataMutex_;
    std::shared_ptr<const StorageInfo> storageInfo_;
    uint64_t totalBytes_ = 0;
    std::string storageVersion_;
};

}  // namespace Music
