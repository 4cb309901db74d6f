/*
 * Finds the current watch, asking the tracker manager to refresh only when the library cache is
 * not loaded or no tracker is known, then hands the cache the tracker's records and obtains a
 * connection to it.
 */
#include "music/sync/devicedata/ConnectDevice.h"

#include "music/sync/devicedata/ConnectionManager.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/engine/SyncError.h"
#include "music/sync/tracker/Tracker.h"
#include "music/sync/tracker/TrackerManager.h"
#include "site/ErrorCode.h"
#include "toolkit/MVMusicUtils.h"

namespace Music {

std::optional<int> ConnectionResult::syncError() const {
    if (!error)
        return std::nullopt;
    return static_cast<int>(*error == Site::Cancelled ? SyncError::Cancelled : SyncError::ConnectionFailure);
}

ConnectionResult connectDevice(const ServiceParams& params, const std::function<MV::CancellationResult()>& check) {
    ConnectionResult result;
    const std::shared_ptr<TrackerManager>& trackers = params.trackerManager;
    std::shared_ptr<Tracker> tracker = trackers ? trackers->currentTracker() : nullptr;
    const bool loaded = params.personalMusicCache && params.personalMusicCache->isLoaded();
    if (!loaded || !tracker) {
        if (trackers) {
            const TrackerManager::TrackerResult refreshed = trackers->refresh(check);
            if (refreshed.error && *refreshed.error == Site::Cancelled) {
                result.error = Site::Cancelled;
                return result;
            }
            // A refresh that failed without being cancelled also comes here: the run goes on with
            // whatever tracker the manager holds now.
            tracker = trackers->currentTracker();
        }
        if (!tracker) {
            // With no watch known the connection is given up. The result carries no error, so
            // callers must test its pointers.
            if (params.connectionManager)
                params.connectionManager->releaseConnection();
            return result;
        }
    }
    result.tracker = tracker;
    if (params.personalMusicCache) {
        // Set before the connection is returned, so the cache has them when the caller goes on to
        // load the library.
        params.personalMusicCache->setUploadRecord(tracker->uploadRecord());
        params.personalMusicCache->setFolderNotes(tracker->folderNotes());
        params.personalMusicCache->setThisComputer(MVMusicUtils::machineId());
    }
    if (params.connectionManager)
        result.connection = params.connectionManager->connection(tracker);
    return result;
}

}  // namespace Music
