/*
 * Runs one refresh of the watch's data: it connects, opens a session, loads the library, updates
 * the storage reservation and publishes the outcome through the device data provider. Each failing
 * step finishes the run with its error and leaves the published data as it was. Cancelling is
 * cooperative: a flag kept under the service's mutex is read by the check function that run hands
 * to its steps.
 */
#include "music/sync/devicedata/RefreshService.h"

#include "music/sync/devicedata/ConnectDevice.h"
#include "music/sync/devicedata/LoadRemoteLibrary.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/devicedata/MutableDeviceDataProvider.h"
#include "music/sync/tracker/StorageReservation.h"
#include "music/sync/engine/SyncError.h"
#include "music/sync/tracker/Tracker.h"
#include "webdav/Connection.h"

#include <utility>

namespace Music {

namespace {

constexpr int ConnectionFailure = static_cast<int>(SyncError::ConnectionFailure);

}  // namespace

RefreshService::RefreshService(std::shared_ptr<ServiceRunLoop> runLoop,
                               std::shared_ptr<MutableDeviceDataProvider> provider)
    : BaseService(std::move(runLoop)), deviceDataProvider_(std::move(provider)) {}

bool RefreshService::start() {
    Lock lock(mutex());
    // Cleared whatever the state, so a start during a run takes back a cancel request which that
    // run has not yet noticed.
    cancelRequested_ = false;
    return startIfIdle();
}

void RefreshService::cancel() {
    Lock lock(mutex());
    // A scheduled run is finished here at once; a running one only gets the flag and ends when a
    // step next asks checkCancel.
    if (state() == Scheduled)
        finish(RefreshServiceResult::createCancelled());
    else if (state() == Running)
        cancelRequested_ = true;
}

RefreshService::Status RefreshService::status() const {
    Lock lock(mutex());
    return Status{state(), result()};
}

MV::CancellationResult RefreshService::checkCancel() const {
    Lock lock(mutex());
    // A state other than Running also answers Cancel, so a step still at work after the run was
    // finished is told to stop.
    return state() != Running || cancelRequested_ ? MV::CancellationResult::Cancel : MV::CancellationResult::Continue;
}

void RefreshService::onStateChanged(State /*oldState*/, State newState) {
    if (newState == Idle)
        cancelRequested_ = false;
}

void RefreshService::run(const ServiceParams& params) {
    const auto self = std::static_pointer_cast<RefreshService>(shared_from_this());
    const std::function<MV::CancellationResult()> check = [self] { return self->checkCancel(); };

    const ConnectionResult connected = connectDevice(params, check);
    if (const std::optional<int> error = connected.syncError()) {
        finish(RefreshServiceResult::create(error));
        return;
    }
    const std::shared_ptr<WebDav::Session> session =
        connected.connection ? connected.connection->openSession() : nullptr;
    if (!session) {
        finish(RefreshServiceResult::create(ConnectionFailure));
        return;
    }
    const std::shared_ptr<const DeviceData> shown = deviceDataProvider_->deviceData();
    // Handed over before the load, so the cache knows the playlists shown so far while it reads;
    // before the first data there are none.
    if (shown && params.personalMusicCache)
        params.personalMusicCache->setLastShown(shown->playlists);
    DeviceData::Playlists playlists;
    if (const std::optional<int> error = loadRemoteLibrary(session, params.personalMusicCache, check, playlists)) {
        finish(RefreshServiceResult::create(error));
        return;
    }
    // The figures on the watch count even when the web API refuses them.
    updateStorageReservationForLibrary(connected.tracker, *params.personalMusicCache, playlists, check);
    // The tracker and cache are both set here: a session needs a connection, which needs a
    // tracker, and the load refuses an empty cache. Publishing comes before finish, so whoever
    // hears of the success finds the new data in place.
    deviceDataProvider_->setDeviceData(DeviceData::create(std::move(playlists), connected.tracker->storageInfo(),
                                                          params.personalMusicCache->playlistsNotNamedWhole(),
                                                          params.personalMusicCache->unreadFolderContents()));
    finish(RefreshServiceResult::createSuccess());
}

}  // namespace Music
