/*
 * Merges the local scan and the watch's loader into one refreshing flag. refresh starts the sides,
 * and their callbacks either raise the flag through setRefreshing or ask checkFinished whether
 * both are done. checkFinished lowers it once the scan no longer counts and the loader is idle or
 * gone. Methods copy what they need under mutex_ and call the scan, the loader and the listeners
 * after releasing it, so state can change in between; isCurrent and the unchanged-flag test in
 * setRefreshing absorb late or repeated calls.
 */
#include "music/context/MVMusicRefreshManager.h"

#include "music/context/MVMusicDataProvider.h"
#include "music/device/MovaroMusicDevice.h"
#include "toolkit/LogRoute.h"
#include "toolkit/MVScopedRecursiveLock.h"

namespace {

const char kRefreshManagerTag[] = "MVMusicRefreshManager";

}  // namespace

void MVMusicRefreshManagerListener::refreshStarted(MVMusicRefreshManager*) {}
void MVMusicRefreshManagerListener::refreshFinished(MVMusicRefreshManager*) {}

MVMusicRefreshManager::MVMusicRefreshManager(MVMusicDataProvider* dataProvider,
                                             std::shared_ptr<MVLocalPlaylistsManager> localPlaylistsManager)
    : dataProvider_(dataProvider), localPlaylistsManager_(std::move(localPlaylistsManager)) {}

// The scan manager and the loader were both given this object as a plain pointer, so both are
// detached before the members go.
MVMusicRefreshManager::~MVMusicRefreshManager() {
    if (localPlaylistsManager_)
        localPlaylistsManager_->removeListener(this);
    retire(remoteLoader_);
}

void MVMusicRefreshManager::start() {
    if (!localPlaylistsManager_) {
        setRefreshing(false);
        return;
    }
    // Listening begins before the state is read, so a scan that starts in between is still
    // reported.
    localPlaylistsManager_->addListener(this);
    const MVLocalPlaylistsManager::ScanState state = localPlaylistsManager_->scanState();
    {
        MVScopedRecursiveLock lock(mutex_);
        localScanState_ = state;
    }
    // A scan that is searching counts as a refresh.
    setRefreshing(state == MVLocalPlaylistsManager::SearchingPlaylists);
}

void MVMusicRefreshManager::stop() {
    if (localPlaylistsManager_)
        localPlaylistsManager_->removeListener(this);
    // Ends a running refresh without waiting for its sides: setRefreshing retires the loader and
    // cancels a scan that still counts.
    setRefreshing(false);
}

void MVMusicRefreshManager::refresh(RefreshType type) {
    if (!started || type == RefreshNothing)
        return;
    logInfoFormat("[%s] Refresh (type = %lu)", kRefreshManagerTag, static_cast<unsigned long>(type));
    std::shared_ptr<Music::RefreshService> service;
    std::shared_ptr<MVRemotePlaylistsLoader> loader;
    {
        MVScopedRecursiveLock lock(mutex_);
        // After an earlier cancel, this makes a scan that is loading tracks count as busy again.
        cancelled_ = false;
        startingRefresh_ = true;
        service = refreshService_;
        loader = remoteLoader_;
    }
    if (localPlaylistsManager_)
        localPlaylistsManager_->scan();
    // A loader that is already current carries on, so a second refresh during a load starts no
    // other.
    if (type != RefreshLocal && !loader) {
        loader = MVRemotePlaylistsLoader::create(service);
        // Made current before it starts: a callback from within start would otherwise fail
        // isCurrent and be lost.
        setRemoteLoader(loader);
        // A loader that did not start is dropped, so the next refresh makes a new one.
        if (!loader->start())
            setRemoteLoader(nullptr);
    }
    {
        MVScopedRecursiveLock lock(mutex_);
        startingRefresh_ = false;
    }
    // checkFinished turned away any end that came while startingRefresh_ was set, so the question
    // is asked again here.
    checkFinished();
}

void MVMusicRefreshManager::cancel() {
    std::shared_ptr<MVRemotePlaylistsLoader> loader;
    {
        MVScopedRecursiveLock lock(mutex_);
        if (!refreshing_)
            return;
        logInfoFormat("[%s] Cancel", kRefreshManagerTag);
        // From here a scan that is loading tracks no longer holds the refresh open, while one
        // still searching does until its state changes.
        cancelled_ = true;
        loader = remoteLoader_;
    }
    if (localPlaylistsManager_)
        localPlaylistsManager_->cancel();
    if (loader)
        loader->cancel();
    checkFinished();
}

bool MVMusicRefreshManager::isRefreshing() {
    MVScopedRecursiveLock lock(mutex_);
    return refreshing_;
}

std::shared_ptr<const Music::DeviceData> MVMusicRefreshManager::deviceData() {
    MVScopedRecursiveLock lock(mutex_);
    return deviceData_;
}

void MVMusicRefreshManager::addListener(MVMusicRefreshManagerListener* listener) {
    listeners_.add(listener);
}

void MVMusicRefreshManager::removeListener(MVMusicRefreshManagerListener* listener) {
    listeners_.remove(listener);
}

void MVMusicRefreshManager::bound(const std::shared_ptr<Music::MovaroMusicDevice>& device) {
    logInfoFormat("[%s] Bound to %s", kRefreshManagerTag, device->connectionConfig().url.c_str());
    MVScopedRecursiveLock lock(mutex_);
    device_ = device;
    refreshService_ = device->refreshService();
}

void MVMusicRefreshManager::unbound(const std::shared_ptr<Music::MovaroMusicDevice>& device) {
    logInfoFormat("[%s] Unbound from %s", kRefreshManagerTag, device->connectionConfig().url.c_str());
    {
        MVScopedRecursiveLock lock(mutex_);
        // Cleared before the loader is retired, so a refresh that begins after this block cannot
        // build a loader on the old device's service.
        refreshService_.reset();
        device_.reset();
    }
    setRemoteLoader(nullptr);
    // The retired loader has no delegate left to report its end to, so the check is made here.
    checkFinished();
}

void MVMusicRefreshManager::scanStateChanged(MVLocalPlaylistsManager* manager,
                                             MVLocalPlaylistsManager::ScanState /*from*/,
                                             MVLocalPlaylistsManager::ScanState to) {
    if (manager != localPlaylistsManager_.get())
        return;
    {
        MVScopedRecursiveLock lock(mutex_);
        localScanState_ = to;
    }
    // Loading tracks goes to checkFinished too: it begins no refresh, but keeps a running one open
    // unless cancelled.
    if (to == MVLocalPlaylistsManager::SearchingPlaylists)
        setRefreshing(true);
    else
        checkFinished();
}

void MVMusicRefreshManager::remotePlaylistsLoaderStarted(MVRemotePlaylistsLoader* loader) {
    if (isCurrent(loader))
        setRefreshing(true);
}

void MVMusicRefreshManager::remotePlaylistsLoaderFinished(MVRemotePlaylistsLoader* loader,
                                                          const std::shared_ptr<const Music::RefreshServiceResult>&) {
    if (!isCurrent(loader))
        return;
    // The loader stays current without a delegate until the scan is done as well; checkFinished
    // then drops it.
    loader->setDelegate(nullptr);
    checkFinished();
}

void MVMusicRefreshManager::setRefreshing(bool refreshing) {
    // Fetched before the lock is taken, and thrown away if the flag turns out unchanged. When
    // refreshing ends it is null, which clears the kept data.
    const std::shared_ptr<const Music::DeviceData> data =
        refreshing && dataProvider_ ? dataProvider_->deviceData() : nullptr;
    std::shared_ptr<MVRemotePlaylistsLoader> dropped;
    bool localBusy = false;
    {
        MVScopedRecursiveLock lock(mutex_);
        if (refreshing == refreshing_)
            return;
        refreshing_ = refreshing;
        // Read before cancelled_ is reset: after a cancel while loading tracks it is false, and
        // the scan is not cancelled twice. The other order would give true.
        localBusy = localReloading();
        cancelled_ = false;
        deviceData_ = data;
        if (!refreshing)
            dropped.swap(remoteLoader_);
    }
    if (refreshing) {
        listeners_.notify([this](MVMusicRefreshManagerListener* listener) { listener->refreshStarted(this); });
        return;
    }
    retire(dropped);
    // A scan that has ended, or was cancelled already, needs no cancel.
    if (localBusy && localPlaylistsManager_)
        localPlaylistsManager_->cancel();
    listeners_.notify([this](MVMusicRefreshManagerListener* listener) { listener->refreshFinished(this); });
}

void MVMusicRefreshManager::checkFinished() {
    std::shared_ptr<MVRemotePlaylistsLoader> loader;
    bool localDone = false;
    {
        MVScopedRecursiveLock lock(mutex_);
        if (!refreshing_ || startingRefresh_)
            return;
        loader = remoteLoader_;
        localDone = !localPlaylistsManager_ || !localReloading();
    }
    if (!localDone || (loader && loader->state() != MVRemotePlaylistsLoader::Idle))
        return;
    logInfoFormat("[%s] Reloading operations finished", kRefreshManagerTag);
    setRemoteLoader(nullptr);
    // Two threads can both get this far; the second finds the flag already down in setRefreshing,
    // so listeners hear of one finish.
    setRefreshing(false);
}

// Callers may already hold mutex_, which works because it is recursive.
bool MVMusicRefreshManager::localReloading() {
    MVScopedRecursiveLock lock(mutex_);
    return localScanState_ == MVLocalPlaylistsManager::SearchingPlaylists ||
           (localScanState_ == MVLocalPlaylistsManager::LoadingTracks && !cancelled_);
}

void MVMusicRefreshManager::setRemoteLoader(const std::shared_ptr<MVRemotePlaylistsLoader>& loader) {
    std::shared_ptr<MVRemotePlaylistsLoader> old;
    {
        MVScopedRecursiveLock lock(mutex_);
        if (loader == remoteLoader_)
            return;
        old = remoteLoader_;
        remoteLoader_ = loader;
    }
    // The swap comes first, so a callback from the old loader that arrives before this fails
    // isCurrent.
    retire(old);
    if (loader)
        loader->setDelegate(this);
}

void MVMusicRefreshManager::retire(const std::shared_ptr<MVRemotePlaylistsLoader>& loader) {
    if (!loader)
        return;
    // The delegate goes before the cancel, so an end caused by cancelling is not reported here.
    loader->setDelegate(nullptr);
    loader->cancel();
}

bool MVMusicRefreshManager::isCurrent(MVRemotePlaylistsLoader* loader) {
    MVScopedRecursiveLock lock(mutex_);
    // Without the null test, a null loader would match when none is current.
    return loader && loader == remoteLoader_.get();
}
