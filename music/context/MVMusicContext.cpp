/*
 * Builds the music managers, wires them together and carries changes between them. A sign-in
 * change starts or stops the services and runs updateDevice, which compares the settings with the
 * current device and has the device manager rebind or unbind. That comes back through
 * currentDeviceChanged, where the sync listener and the device services move to the new device.
 * Sync events then arrive in syncStateChanged and operationFinished, which touch nothing but the
 * pending choices in playlistsSelection_. stateMutex_ covers the sign-in path and is recursive
 * because its methods call one another.
 */
#include "music/context/MVMusicContext.h"

#include "music/context/MVManualDeviceUrl.h"
#include "music/context/MVMusicDataProvider.h"
#include "music/context/MVMusicDeviceService.h"
#include "music/context/MVMusicErrorsController.h"
#include "music/context/MVMusicRefreshManager.h"
#include "music/context/MVMusicSignIn.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/device/MovaroMusicDevice.h"
#include "music/sync/engine/SyncError.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "music/sync/service/SyncServiceResult.h"
#include "music/sync/tracker/TrackerManager.h"
#include "music/library/MVArtworksProvider.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "settings/MVMusicSettings.h"
#include "site/API.h"
#include "site/MVAuthenticationManager.h"
#include "site/MVSiteDataStorage.h"
#include "site/MVSiteRequestHandler.h"
#include "toolkit/MVScopedRecursiveLock.h"
#include "toolkit/SystemClock.h"
#include "webdav/MDNSResolver.h"
#include "webdav/MVWebDavAPI.h"

#include <utility>

MVMusicContext::Dependencies MVMusicContext::Dependencies::standard() {
    Dependencies dependencies;
    dependencies.requestHandler = std::make_shared<MVSiteRequestHandler>();
    dependencies.authenticationManager = MVAuthenticationManager::create();
    dependencies.siteDataStorage = MVSiteDataStorage::create();
    dependencies.clock = MV::SystemClock::instance();
    dependencies.trackerResolver = Music::MDNSResolver::create();
    return dependencies;
}

MVMusicContext::MVMusicContext(int environment) : MVMusicContext(environment, Dependencies::standard()) {}

// A null clock is replaced by the system clock; the other dependencies are used as handed in.
MVMusicContext::MVMusicContext(int environment, Dependencies dependencies)
    : environment_(environment),
      clock_(dependencies.clock ? dependencies.clock : MV::SystemClock::instance()),
      requestHandler_(std::move(dependencies.requestHandler)),
      authenticationManager_(std::move(dependencies.authenticationManager)),
      siteDataStorage_(std::move(dependencies.siteDataStorage)) {
    api_ = Site::API::create(environment_, requestHandler_, authenticationManager_);
    trackerManager_ =
        Music::TrackerManager::create(api_, siteDataStorage_, std::move(dependencies.trackerResolver));
    signIn_ = std::make_unique<MVMusicSignIn>(environment_, requestHandler_);
    syncServiceListener_ = MVMusicSyncServiceListener::create();

    loginManager_ = std::make_shared<MVMusicLoginManager>(authenticationManager_, trackerManager_, siteDataStorage_);
    loginManager_->addListener(this);
    deviceManager_ = MVMusicDeviceManager::create();
    // The delegate is set before the updateDevice call at the end of the constructor, so the first
    // device already arrives in currentDeviceChanged.
    deviceManager_->setDelegate(this);
    playlistsSelection_ = std::make_shared<MVPlaylistsSelection>(&MVMusicSettings::instance());

    dataProvider_ = std::make_shared<MVMusicDataProvider>();
    // The order of services_ is the order in which services are started, stopped and given the
    // device, so the data provider goes ahead of the refresh manager built on it.
    services_.push_back(dataProvider_);
    localPlaylistsManager_ = std::make_shared<MVLocalPlaylistsManager>(&MVMusicSettings::instance(), clock_);
    services_.push_back(localPlaylistsManager_);
    refreshManager_ = std::make_shared<MVMusicRefreshManager>(dataProvider_.get(), localPlaylistsManager_);
    services_.push_back(refreshManager_);
    syncManager_ = std::make_shared<MVPlaylistsSyncManager>(clock_);
    services_.push_back(syncManager_);

    errorsController_ = std::make_shared<MVMusicErrorsController>();
    artworksProvider_ = std::make_shared<MVArtworksProvider>(localPlaylistsManager_.get());

    // loggedIn handles later sign-ins; one that already stands at construction is brought up here,
    // in the same order of services first and device second.
    if (loginManager_->isLoggedIn()) {
        updateServices();
        updateDevice();
    }
}

MVMusicContext::~MVMusicContext() {
    syncServiceListener_->unbind();
    syncServiceListener_.reset();
    deviceManager_->setDelegate(nullptr);
    loginManager_->removeListener(this);

    artworksProvider_.reset();
    syncManager_.reset();
    playlistsSelection_.reset();
    refreshManager_.reset();
    localPlaylistsManager_.reset();
    dataProvider_.reset();

    // The delegate was cleared above, so this unbind does not reach currentDeviceChanged, which
    // would use the syncServiceListener_ that is already reset.
    deviceManager_->unbind();
    // The services are therefore released from the device directly. services_ still holds them
    // although the members were reset, and the data provider needs the call to take itself off the
    // device's provider, which holds it strongly.
    bindServicesToDevice(nullptr);

    // The context drops its references to users before the things they were built from: the
    // tracker manager before the storage and the API, and the API before the authentication
    // manager and the request handler.
    trackerManager_.reset();
    siteDataStorage_.reset();
    api_.reset();
    signIn_.reset();
    authenticationManager_.reset();
    requestHandler_.reset();
    services_.clear();
    errorsController_.reset();
    deviceManager_.reset();
    loginManager_.reset();
}

bool MVMusicContext::updateDevice() {
    // loggedIn and loggedOut already hold this lock when they call in. It stays held through
    // rebind, so currentDeviceChanged runs under it on the same thread.
    MVScopedRecursiveLock lock(stateMutex_);
    if (!loginManager_->isLoggedIn()) {
        deviceManager_->unbind();
        return false;
    }
    MVMusicSettings& settings = MVMusicSettings::instance();
    Music::MovaroMusicDevice::Params params;
    params.useTls = settings.useTls;
    params.url = manualDeviceUrl(settings.getManualDeviceAddress(), params.useTls);
    params.psk = settings.getManualDeviceKey();
    const std::optional<Music::MovaroMusicDevice::Params> current = deviceManager_->currentDeviceParams();
    if (current && current->url == params.url && current->psk == params.psk && current->useTls == params.useTls)
        return false;
    // These take no part in the comparison: the tracker manager and the clock are the context's
    // own, and each new device gets a WebDAV object of its own.
    params.nativeAPI = std::make_shared<MVWebDavAPI>();
    params.trackerManager = trackerManager_;
    params.clock = clock_;
    return deviceManager_->rebind(params);
}

void MVMusicContext::login(const std::string& userName, const std::string& password,
                           const LoginCompletion& completion) {
    std::optional<Site::OAuth> oauth = signIn_->requestTokens(userName, password);
    std::optional<Site::TrackerInfo> tracker;
    // Without tokens the watch list is not asked for and the completion gets two empty values.
    // Tokens with an empty tracker mean that the sign-in worked but no music watch was obtained.
    if (oauth)
        tracker = signIn_->firstMusicTracker(*oauth);
    if (completion)
        completion(oauth, tracker);
}

Site::Result<std::vector<Site::TrackerInfo>> MVMusicContext::fetchTrackers(const Site::OAuth& oauth) {
    return signIn_->fetchTrackers(oauth);
}

Site::Result<Site::UserInfo> MVMusicContext::fetchUserInfo(const Site::OAuth& oauth) {
    return signIn_->fetchUserInfo(oauth);
}

void MVMusicContext::currentDeviceChanged(MVMusicDeviceManager* manager,
                                          const std::shared_ptr<Music::MovaroMusicDevice>& device) {
    if (manager != deviceManager_.get())
        return;
    // The sync listener moves before the services get the device, so a sync that a service starts
    // from setDevice is already being listened to.
    if (device)
        syncServiceListener_->bind(device->syncService(), this);
    else
        syncServiceListener_->unbind();
    bindServicesToDevice(device);
}

void MVMusicContext::syncStateChanged(const std::shared_ptr<Music::SyncService>& service,
                                      Music::Service::State oldState, Music::Service::State newState) {
    // Only the step from an active state to an inactive one ends a run; steps within a run and
    // changes between idle states are ignored.
    if (!Music::Service::isActive(oldState) || Music::Service::isActive(newState))
        return;
    // The status is read afresh because the service may have moved on since this change was sent.
    // If it is active again, the result of the ended run is no longer judged.
    const Music::SyncService::Status status = service->status();
    if (Music::Service::isActive(status.state) || !status.result)
        return;
    // A lost watch, a cancel and a success keep the user's pending choices.
    // So does a run that left playlists short on a watch that stayed: each
    // finished operation already cleared its own choice or kept it. Any
    // other failure drops the ticks, never an untick.
    if (status.result->status == 1 &&
        status.result->errorKind != static_cast<int>(Music::SyncErrorKind::Communication) &&
        !status.result->leftPlaylistsShort())
        playlistsSelection_->resetAll();
}

void MVMusicContext::operationFinished(const std::shared_ptr<Music::SyncService>& /*service*/,
                                       const std::shared_ptr<Music::SyncServiceOperation>& operation) {
    if (!operation)
        return;
    const Music::SyncServiceOperation::Status status = operation->status();
    // A finished operation with an error other than a cancel leaves its playlist's pending choice
    // as it is. A cancel passes on, because the next branch looks for an upload the user stopped.
    if (status.state == Music::SyncServiceOperation::Finished && status.error &&
        *status.error != static_cast<int>(Music::SyncError::Cancelled))
        return;
    const std::string& identity = operation->identifier();
    if (operation->playlist() && operation->cancelledOnItsOwn() && status.remotePlaylist) {
        // The user stopped an upload the watch holds part of: the sync takes
        // it off next, and the untick holds, across an exit too, until a
        // reading shows it gone.
        playlistsSelection_->deselect(identity, MVPlaylistSelectionSourceAuto);
        return;
    }
    // An untick is cleared by the reading that shows the playlist gone (the
    // loader's), never by a removal's end alone: a stopped upload's clean-up
    // may end cleanly while the watch still holds the playlist.
    if (operation->playlist() && playlistsSelection_->isSelected(identity))
        playlistsSelection_->reset(identity, MVPlaylistSelectionSourceAuto);
}

void MVMusicContext::loggedIn(MVMusicLoginManager* manager) {
    if (manager != loginManager_.get())
        return;
    MVScopedRecursiveLock lock(stateMutex_);
    // Services start before the device is made because MVMusicDataProvider::start clears its data;
    // a device bound first would have the data it had just delivered wiped.
    updateServices();
    updateDevice();
}

void MVMusicContext::loggedOut(MVMusicLoginManager* manager) {
    if (manager != loginManager_.get())
        return;
    // The device goes before the services stop.
    MVScopedRecursiveLock lock(stateMutex_);
    // Signed out, updateDevice takes its unbind path, so the device services are given a null
    // device while still started. The data provider keeps its last data on unbinding, and its stop
    // then clears it.
    updateDevice();
    updateServices();
}

void MVMusicContext::bindServicesToDevice(const std::shared_ptr<Music::MovaroMusicDevice>& device) {
    // The list changes only in the constructor and the destructor, so it is walked here without
    // taking stateMutex_. Services that are not device services are passed over.
    for (const std::shared_ptr<MVMusicService>& service : services_) {
        if (auto* deviceService = dynamic_cast<MVMusicDeviceService*>(service.get()))
            deviceService->setDevice(device);
    }
}

void MVMusicContext::updateServices() {
    MVScopedRecursiveLock lock(stateMutex_);
    const bool loggedIn = loginManager_->isLoggedIn();
    for (const std::shared_ptr<MVMusicService>& service : services_) {
        if (service->started == loggedIn)
            continue;
        // The flag is set before the call, so a service whose start or stop leads back into
        // updateServices on this thread is not started or stopped twice.
        service->started = loggedIn;
        if (loggedIn)
            service->start();
        else
            service->stop();
    }
}
