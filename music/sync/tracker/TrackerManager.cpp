/*
 * Keeps the current watch in memory and mirrors each change to the storage through jobs on a run
 * loop. A refresh asks the web API for devices, picks one, refines its address and passes it to
 * setTracker, which updates or replaces the tracker and queues the save. Callers thus never wait
 * for a storage write, except where drainSaves waits for the queue.
 */
#include "music/sync/tracker/TrackerManager.h"

#include "music/sync/tracker/SiteDataStorageWriteLock.h"
#include "toolkit/CryptoHelper.h"
#include "toolkit/MVScopedRecursiveLock.h"
#include "toolkit/SimpleRunLoop.h"
#include "webdav/MDNSResolver.h"

#include <boost/format.hpp>
#include <openssl/evp.h>

#include <future>
#include <optional>
#include <utility>
#include <vector>

namespace Music {

std::shared_ptr<TrackerManager> TrackerManager::create(std::shared_ptr<Site::API> api,
                                                       std::shared_ptr<SiteDataStorage> storage) {
    return create(std::move(api), std::move(storage), MDNSResolver::create());
}

std::shared_ptr<TrackerManager> TrackerManager::create(std::shared_ptr<Site::API> api,
                                                       std::shared_ptr<SiteDataStorage> storage,
                                                       std::shared_ptr<MDNSResolver> resolver) {
    return std::make_shared<TrackerManager>(std::move(api), std::move(storage), std::move(resolver));
}

TrackerManager::TrackerManager(std::shared_ptr<Site::API> api, std::shared_ptr<SiteDataStorage> storage,
                               std::shared_ptr<MDNSResolver> resolver)
    : storage_(std::move(storage)),
      runLoop_(MV::SimpleRunLoop::create()),
      api_(std::move(api)),
      mdnsResolver_(std::move(resolver)) {}

TrackerManager::~TrackerManager() {
    // The drain must come before the stop, because its marker is itself a job that the loop has to
    // run.
    drainSaves();
    runLoop_->stop();
}

void TrackerManager::drainSaves() {
    // Jobs run in the order posted: once this marker has run, every save and
    // delete queued before it has reached the storage, so the last change of
    // the watch record survives the exit.
    auto drained = std::make_shared<std::promise<void>>();
    // The job shares ownership of the promise, since set_value may still be finishing when the
    // wait returns and this function ends.
    std::future<void> done = drained->get_future();
    if (runLoop_->post([drained] { drained->set_value(); }))
        done.wait();
}

std::shared_ptr<Tracker> TrackerManager::currentTracker() {
    MVScopedRecursiveLock lock(trackerMutex_);
    return currentTracker_;
}

void TrackerManager::setTracker(const Site::TrackerInfo& record) {
    // Held until the job is queued, so saves and deletes are posted in the same order as the
    // changes they record.
    MVScopedRecursiveLock lock(trackerMutex_);
    if (currentTracker_ && currentTracker_->isSameDevice(record))
        currentTracker_->setTrackerInfo(record);
    else
        currentTracker_ = Tracker::create(record, api_);
    // A record without wireId makes no tracker, so the stored record is deleted rather than left
    // naming the former watch.
    if (currentTracker_)
        queueSave(currentTracker_->trackerInfo());
    else
        queueDelete();
}

void TrackerManager::clearTracker() {
    MVScopedRecursiveLock lock(trackerMutex_);
    currentTracker_.reset();
    queueDelete();
}

void TrackerManager::queueSave(const Site::TrackerInfo& record) {
    if (!storage_)
        return;
    // The job owns copies of the storage pointer and the record, so a later change of the tracker
    // cannot alter what it writes.
    runLoop_->post([storage = storage_, record] { SiteDataStorageWriteLock(storage).saveTracker(record); });
}

void TrackerManager::queueDelete() {
    if (!storage_)
        return;
    runLoop_->post([storage = storage_] { SiteDataStorageWriteLock(storage).deleteTracker(); });
}

TrackerManager::TrackerResult TrackerManager::refresh(const Site::CancellationCheck& check) {
    if (!api_)
        return TrackerResult::fromError(Site::NotCarriedOut);
    // Refreshes run one at a time. The tracker mutex is taken only after the device list has
    // arrived, so currentTracker does not wait for that request.
    MVScopedRecursiveLock refreshLock(refreshMutex_);
    const Site::Result<std::vector<Site::TrackerInfo>> devices = api_->getDevices(check);
    // A failed request returns before the tracker is touched: the current watch stays, and only a
    // list without a music watch clears it.
    if (devices.error || !devices.value)
        return TrackerResult::fromError(devices.error.value_or(Site::UnexpectedReply));
    std::optional<Site::TrackerInfo> found;
    for (const Site::TrackerInfo& device : *devices.value) {
        if (device.hasMusicFeature()) {
            found = device;
            break;
        }
    }

    MVScopedRecursiveLock trackerLock(trackerMutex_);
    if (found) {
        if (mdnsResolver_) {
            mdnsResolver_->resolve(mdnsHostName(*found));
            // Without a resolved address the one from the web API stands.
            if (std::optional<std::string> address = mdnsResolver_->resolvedAddress())
                found->data.ipAddress = *address;
        }
        setTracker(*found);
    } else {
        clearTracker();
    }
    // Also reached when the chosen device has no wireId, since setTracker then leaves no tracker.
    if (!currentTracker_)
        return TrackerResult::fromError(Site::UnexpectedReply);
    return TrackerResult::fromValue(currentTracker_);
}

std::string TrackerManager::mdnsHostName(const Site::TrackerInfo& record) {
    const std::vector<uint8_t> wire = bytesFromHex(record.data.wireId);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The hash covers the decoded bytes, not the hex text. SHA-256 fills 32 bytes of the larger
    // buffer, and length limits the encoding to those.
    EVP_Digest(wire.data(), wire.size(), digest, &length, EVP_sha256(), nullptr);
    return (boost::format("%s.%s.local") % record.data.version % CryptoHelper::Base64Encode(digest, length)).str();
}

}  // namespace Music
