/*
 * Keeps the last storage listing read for one device and brings it up to date through the web API.
 * refresh() and reserve() hold the operations mutex across their network calls, while the data
 * mutex covers just the short reads and writes of the cached fields, so storageInfo() does not
 * wait for a reply. A storage listing goes to applyStorage() first, and loadServices() fetches the
 * whole set where that gives false. The private loaders do not take the operations mutex
 * themselves and rely on their callers holding it.
 */
#include "music/sync/tracker/TrackerStorageManager.h"

#include "toolkit/MVScopedRecursiveLock.h"

#include <utility>

namespace Music {

std::shared_ptr<TrackerStorageManager> TrackerStorageManager::create(const std::string& deviceId,
                                                                     std::shared_ptr<Site::API> api) {
    return std::make_shared<TrackerStorageManager>(deviceId, std::move(api));
}

TrackerStorageManager::TrackerStorageManager(std::string deviceId, std::shared_ptr<Site::API> api)
    : deviceId_(std::move(deviceId)), api_(std::move(api)) {}

std::shared_ptr<const StorageInfo> TrackerStorageManager::storageInfo() {
    MVScopedRecursiveLock lock(dataMutex_);
    return storageInfo_;
}

TrackerStorageManager::StorageResult TrackerStorageManager::current() {
    return StorageResult::fromValue(storageInfo());
}

TrackerStorageManager::StorageResult TrackerStorageManager::refresh(const Site::CancellationCheck& check) {
    if (!api_)
        return StorageResult::fromError(Site::NotCarriedOut);
    MVScopedRecursiveLock operations(operationsMutex_);
    // Checked under the operations mutex: when two threads both find nothing in held(), the second
    // waits here and, if the first load succeeded, asks just for the light listing.
    if (!storageInfo())
        return loadServices(check);
    return refreshStorage(check);
}

TrackerStorageManager::StorageResult TrackerStorageManager::held(const Site::CancellationCheck& check) {
    if (std::shared_ptr<const StorageInfo> info = storageInfo())
        return StorageResult::fromValue(std::move(info));
    return refresh(check);
}

TrackerStorageManager::StorageResult TrackerStorageManager::loadServices(const Site::CancellationCheck& check) {
    if (!api_)
        return StorageResult::fromError(Site::NotCarriedOut);
    Site::Result<Site::DeviceServices> reply = api_->getServices(deviceId_, check);
    // A reply with neither an error nor a value counts as UnexpectedReply. Returning before a
    // field is written keeps the former listing.
    if (reply.error || !reply.value)
        return StorageResult::fromError(reply.error.value_or(Site::UnexpectedReply));
    StorageInfo::Services services;
    for (const Site::ServiceInfo& info : reply.value->services) {
        if (std::shared_ptr<const Site::OxelService> service = Site::OxelService::create(info))
            services.push_back(std::move(service));
    }
    std::shared_ptr<const StorageInfo> loaded = StorageInfo::create(reply.value->totalBytes, std::move(services));
    // Version and listing change under one lock, so that applyStorage() compares against the
    // version that belongs to the listing held.
    MVScopedRecursiveLock lock(dataMutex_);
    totalBytes_ = reply.value->totalBytes;
    storageVersion_ = reply.value->storageVersion;
    storageInfo_ = loaded;
    return StorageResult::fromValue(loaded);
}

TrackerStorageManager::StorageResult TrackerStorageManager::refreshStorage(const Site::CancellationCheck& check) {
    if (!api_)
        return StorageResult::fromError(Site::NotCarriedOut);
    Site::Result<Site::DeviceStorage> reply = api_->getStorage(deviceId_, check);
    if (reply.error || !reply.value)
        return StorageResult::fromError(reply.error.value_or(Site::UnexpectedReply));
    if (applyStorage(*reply.value))
        return current();
    return loadServices(check);
}

bool TrackerStorageManager::applyStorage(const Site::DeviceStorage& listing) {
    MVScopedRecursiveLock lock(dataMutex_);
    if (!storageInfo_)
        return false;
    if (listing.storageVersion == storageVersion_)
        return true;
    // withStorage() needs a held service to start from. With three services held and four listed,
    // one has no details here, and the full load is needed.
    if (listing.services.size() > storageInfo_->services.size())
        return false;
    StorageInfo::Services services;
    // The held order stays, and a service without an entry drops out: A, B and C held with a
    // listing of C and A give A and C.
    for (const std::shared_ptr<const Site::OxelService>& service : storageInfo_->services) {
        for (const Site::ServiceStorage& entry : listing.services) {
            if (entry.serviceId == service->info.serviceId) {
                services.push_back(service->withStorage(entry));
                break;
            }
        }
    }
    totalBytes_ = listing.totalBytes;
    storageVersion_ = listing.storageVersion;
    storageInfo_ = StorageInfo::create(listing.totalBytes, std::move(services));
    return true;
}

TrackerStorageManager::StorageResult TrackerStorageManager::reserve(const Site::ServiceStorage& entry,
                                                                    const Site::CancellationCheck& check) {
    if (!api_)
        return StorageResult::fromError(Site::NotCarriedOut);
    MVScopedRecursiveLock operations(operationsMutex_);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string version;
        {
            // Read anew for each attempt, since refreshStorage() below may have replaced the
            // version. The lock ends before the network call.
            MVScopedRecursiveLock lock(dataMutex_);
            version = storageVersion_;
        }
        Site::Result<Site::DeviceStorage> reply = api_->putStorage(deviceId_, entry, version, check);
        if (reply.value && !reply.error) {
            if (applyStorage(*reply.value))
                return current();
            return loadServices(check);
        }
        const int error = reply.error.value_or(Site::UnexpectedReply);
        if (error != Site::BadRequest)
            return StorageResult::fromError(error);
        // Reached only after BadRequest. After the first rejection this gives the next attempt a
        // fresh version; after the second it still updates the cache before the loop ends.
        StorageResult refreshed = refreshStorage(check);
        if (refreshed.error)
            return refreshed;
    }
    return StorageResult::fromError(Site::UnexpectedReply);
}

}  // namespace Music
