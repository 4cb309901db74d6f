/*
 * Runs the services' jobs through one handler, which gives each job the connection manager, the
 * tracker manager and a music cache. The handler makes the cache when a job finds none and drops
 * it when the loop reports idle.
 */
#include "music/device/InternalServiceRunLoop.h"

#include "music/device/BackgroundThreads.h"
#include "music/sync/devicedata/ConnectionManager.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/tracker/TrackerManager.h"

#include <utility>

namespace Music {

InternalServiceRunLoop::Handler::Handler(std::shared_ptr<ConnectionManager> connectionManager,
                                         std::shared_ptr<TrackerManager> trackerManager)
    : counted_(BackgroundThreads::instance().hold()),
      connectionManager_(std::move(connectionManager)),
      trackerManager_(std::move(trackerManager)) {}

void InternalServiceRunLoop::Handler::handle(const ServiceJob& job) {
    // Two jobs in a row get the same cache; if the loop goes idle before a third, that one gets a
    // fresh cache.
    if (!personalMusicCache_)
        personalMusicCache_ = PersonalMusicCache::create();
    job(ServiceParams{personalMusicCache_, connectionManager_, trackerManager_});
}

void InternalServiceRunLoop::Handler::onIdle() {
    personalMusicCache_.reset();
}

std::shared_ptr<InternalServiceRunLoop> InternalServiceRunLoop::create(
    std::shared_ptr<ConnectionManager> connectionManager, std::shared_ptr<TrackerManager> trackerManager) {
    auto loop = std::make_shared<InternalServiceRunLoop>();
    loop->start(std::make_shared<Handler>(std::move(connectionManager), std::move(trackerManager)));
    return loop;
}

// The base is named because an unqualified call would come back to this override without end.
bool InternalServiceRunLoop::post(const ServiceJob& job) {
    return MV::RunLoop<ServiceJob>::post(job);
}

}  // namespace Music
