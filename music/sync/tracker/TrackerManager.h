#pragma once

#include "music/sync/tracker/Tracker.h"
#include "site/API.h"
#include "site/SiteDataStorage.h"
#include "toolkit/PendingSaves.h"

#include <memory>
#include <mutex>
#include <string>

namespace MV {
class SimpleRunLoop;
}

namespace Music {

class MDNSResolver;

// Knows which watch the music feature works with, finds it through the web
// API's device list, refines its address by multicast DNS, and keeps the
// stored record in step with every change on a run loop of its own.
//
// Lock order: the refresh mutex, then the tracker mutex, then a tracker's own.
class TrackerManager {
public:
    using TrackerResult = Site::Result<std::shared_ptr<Tracker>>;

    // Refines the watch's address through a multicast DNS resolver of its own.
    static std::shared_ptr<TrackerManager> create(std::shared_ptr<Site::API> api,
                                                  std::shared_ptr<SiteDataStorage> storage);
    // Without a resolver the web API's address is used as it is (tests, which
    // ask nothing of the local network).
    static std::shared_ptr<TrackerManager> create(std::shared_ptr<Site::API> api,
                                                  std::shared_ptr<SiteDataStorage> storage,
                                                  std::shared_ptr<MDNSResolver> resolver);

    TrackerManager(std::shared_ptr<Site::API> api, std::shared_ptr<SiteDataStorage> storage,
                   std::shared_ptr<MDNSResolver> resolver);
    // Waits for the saves and deletes still queued, then stops the run loop.
    // Must not run on that loop (inside a storage call). An end of the
    // process that runs no destructors waits for them too (PendingSaves).
    ~TrackerManager();

    TrackerManager(const TrackerManager&) = delete;
    TrackerManager& operator=(const TrackerManager&) = delete;

    std::shared_ptr<Tracker> currentTracker();
    // The same watch keeps its tracker; a record without wireId clears it.
    void setTracker(const Site::TrackerInfo& record);
    void clearTracker();
    // The first music watch of the account becomes current; error 5 when the
    // account has none, which clears the current one.
    TrackerResult refresh(const Site::CancellationCheck& check);

    // "<version>.<Base64 of SHA-256 of the wireId's bytes>.local".
    static std::string mdnsHostName(const Site::TrackerInfo& record);

private:
    void queueSave(const Site::TrackerInfo& record);
    void queueDelete();
    // Returns once every save and delete queued so far has reached the
    // storage; at once when the run loop has stopped.
    void drainSaves();

    const std::shared_ptr<SiteDataStorage> storage_;
    const std::shared_ptr<MV::SimpleRunLoop> runLoop_;
    const std::shared_ptr<Site::API> api_;
    std::recursive_mutex refreshMutex_;
    std::recursive_mutex trackerMutex_;
    std::shared_ptr<Tracker> currentTracker_;
    const std::shared_ptr<MDNSResolver> mdnsResolver_;
    PendingSaves::Registration pendingSaves_{[this] { drainSaves(); }};
};

}  // namespace Music
