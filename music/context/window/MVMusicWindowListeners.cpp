/*
 * Turns changes in the watch's connection, the playlists, the selection, a sync and the settings
 * into fresh loads of the playlist view and messages to the window. A callback drops calls from a
 * sender other than the one held here, sets a mark where the next result has more to do, and asks
 * for a load. The result arrives in loaderFinished, which hands the view over, gives the sync
 * manager its work and starts a pending refresh. The code kept by updateCurrentError decides there
 * whether the watch may be given work. Between start and stop the object is registered with its
 * sources.
 */
#include "music/context/window/MVMusicWindowListeners.h"

#include "music/context/MVAllPlaylistsInfo.h"
#include "music/context/MVMusicContext.h"
#include "music/context/MVMusicLoginManager.h"
#include "music/context/window/MVWindowText.h"
#include "music/device/MovaroMusicDevice.h"
#include "music/library/WorkerGate.h"
#include "music/sync/devicedata/DeviceData.h"
#include "music/sync/engine/SyncError.h"
#include "music/sync/service/SyncServiceResult.h"
#include "music/sync/tracker/Tracker.h"

namespace {

// These values must match what the device manager reports, since its states and errors are
// compared with them directly.
constexpr MVMusicDeviceConnectionState Disconnected = 0;
constexpr MVMusicDeviceConnectionState Connected = 2;
constexpr MVMusicDeviceError SyncFailed = 2;

// Without a context the manager comes out null instead of the getter being called, which is why
// the methods below test a manager before they use it.
template <class Manager>
std::shared_ptr<Manager> from(MVMusicContext* context, std::shared_ptr<Manager> (MVMusicContext::*get)() const) {
    return context ? (context->*get)() : nullptr;
}

}  // namespace

// The managers are fetched once and held, so a callback's sender can be checked against the same
// pointer later. The loader and the give-up timer are made even without a context and are used
// with no null test; the automatic connection is not.
MVMusicWindowListeners::MVMusicWindowListeners(MVMusicContext* context, MVMusicSettings& settings, Window& window)
    : context_(context),
      settings_(settings),
      window_(window),
      deviceManager_(from(context, &MVMusicContext::deviceManager)),
      dataProvider_(from(context, &MVMusicContext::dataProvider)),
      localPlaylistsManager_(from(context, &MVMusicContext::localPlaylistsManager)),
      refreshManager_(from(context, &MVMusicContext::refreshManager)),
      selection_(from(context, &MVMusicContext::playlistsSelection)),
      syncManager_(from(context, &MVMusicContext::syncManager)),
      errorsController_(from(context, &MVMusicContext::errorsController)),
      loader_(MVAllPlaylistsLoader::create(context)),
      giveUpTimer_(context ? MVTimerScheduler::create(context->clock()) : MVTimerScheduler::create()),
      autoConnection_(context ? MVDeviceAutoConnectionController::create(context, AutoConnectionIntervalMs) : nullptr),
      gate_(std::make_shared<Music::WorkerGate>()) {}

// Has to stop while the members still exist, as callbacks on other threads may be using them.
// After an earlier stop, or with no start, it does nothing.
MVMusicWindowListeners::~MVMusicWindowListeners() {
    stop();
}

void MVMusicWindowListeners::start() {
    if (started_)
        return;
    started_ = true;
    // The delegate goes in before the load, or a quick result would find nobody to report to.
    loader_->setDelegate(this);
    loader_->load();
    if (deviceManager_)
        deviceManager_->addListener(this);
    if (dataProvider_)
        dataProvider_->addListener(this);
    if (localPlaylistsManager_)
        localPlaylistsManager_->addListener(this);
    if (refreshManager_)
        refreshManager_->addListener(this);
    if (selection_)
        selection_->addListener(this);
    if (syncManager_)
        syncManager_->addListener(this);
    settings_.addListener(this);
    giveUpTimer_->setDelegate(this);
    if (autoConnection_) {
        startAutoConnection();
        autoConnection_->connectNow();
        // Only now: the start above is not the window's news.
        autoConnection_->setDelegate(this);
    }
    // Comes after startAutoConnection because it reads the mark set there. The errors controller
    // gets its listener after this first code is set, so the listener is there for later changes.
    updateCurrentError();
    if (errorsController_)
        errorsController_->addListener(this);
}

void MVMusicWindowListeners::stop() {
    if (!started_)
        return;
    // Cleared first, so that the destructor's stop after an explicit one returns at once.
    started_ = false;
    // The sources go before the loader, so that their news asks for no further loads while the
    // rest is taken down.
    leave();
    // Waits for a view being handed over on a loader worker.
    loader_->setDelegate(nullptr);
    if (autoConnection_) {
        // With the delegate gone, the controller's stop is not reported to autoConnectionStopped,
        // so the mark is cleared by hand below.
        autoConnection_->setDelegate(nullptr);
        autoConnection_->stop();
        autoConnectionStarted_ = false;
    }
    giveUpTimer_->setDelegate(nullptr);
    // Waits for a give-up callback under way.
    giveUpTimer_->cancel();
    // The timer's and the controller's callbacks do their work inside the gate, so it is closed
    // once both have lost their delegate and been stopped.
    gate_->close();
}

void MVMusicWindowListeners::leave() {
    if (errorsController_)
        errorsController_->removeListener(this);
    if (deviceManager_)
        deviceManager_->removeListener(this);
    if (dataProvider_)
        dataProvider_->removeListener(this);
    if (localPlaylistsManager_)
        localPlaylistsManager_->removeListener(this);
    if (refreshManager_)
        refreshManager_->removeListener(this);
    if (selection_)
        selection_->removeListener(this);
    if (syncManager_)
        syncManager_->removeListener(this);
    settings_.removeListener(this);
}

// Changes to what the window lists come together here, whichever source they are from; the answer
// is delivered to loaderFinished on a loader worker.
void MVMusicWindowListeners::load() {
    loader_->load();
}

bool MVMusicWindowListeners::isLoading() {
    return loader_->isLoading();
}

// The caller gets its own reference, so the view it holds stays alive when a later load replaces
// info_. Null when the last load gave no result.
std::shared_ptr<const MVAllPlaylistsInfo> MVMusicWindowListeners::info() {
    std::lock_guard<std::mutex> lock(infoMutex_);
    return info_;
}

bool MVMusicWindowListeners::isRefreshing() {
    return refreshManager_ && refreshManager_->isRefreshing();
}

bool MVMusicWindowListeners::isSyncing() {
    return syncManager_ && syncManager_->isSyncing();
}

MVMusicErrorCode MVMusicWindowListeners::currentError() {
    return errorsController_ ? errorsController_->currentError() : MVMusicErrorNone;
}

// The tracker is looked up at each call, so a change of the user's watch shows at the next one.
// The empty version passed without a tracker is not used: the flag makes the name "watch". A
// tracker whose version is empty gives an empty name.
std::string MVMusicWindowListeners::deviceName() {
    const std::shared_ptr<MVMusicLoginManager> login = context_ ? context_->loginManager() : nullptr;
    const std::shared_ptr<Music::Tracker> tracker = login ? login->currentTracker() : nullptr;
    return MVWindowText::deviceName(tracker ? tracker->trackerInfo().data.version : std::string(), tracker != nullptr);
}

// Without a sync manager the view and the tracker's version are still filled in, and the sync
// fields keep the defaults of Inputs.
MVSyncStatusText::Inputs MVMusicWindowListeners::statusInputs() {
    MVSyncStatusText::Inputs inputs;
    inputs.info = info();
    const std::shared_ptr<MVMusicLoginManager> login = context_ ? context_->loginManager() : nullptr;
    if (const std::shared_ptr<Music::Tracker> tracker = login ? login->currentTracker() : nullptr)
        inputs.trackerVersion = tracker->trackerInfo().data.version;
    if (!syncManager_)
        return inputs;
    inputs.syncing = syncManager_->isSyncing();
    inputs.currentOperation = syncManager_->currentOperation();
    inputs.lastFinishedOperation = syncManager_->lastFinishedOperation();
    inputs.nextPendingOperation = syncManager_->nextPendingOperation();
    const MVPlaylistsSyncManager::UploadCounters counters = syncManager_->uploadCounters();
    inputs.totalUploads = counters.total;
    inputs.finishedUploads = counters.done;
    inputs.remainingTime = syncManager_->remainingTime();
    return inputs;
}

// A start that returns false leaves the mark as it was and does not clear it; stop, and the
// controller's own report of stopping, do that.
void MVMusicWindowListeners::startAutoConnection() {
    if (autoConnection_ && autoConnection_->start())
        autoConnectionStarted_ = true;
}

void MVMusicWindowListeners::updateCurrentError() {
    if (!errorsController_ || !deviceManager_)
        return;
    MVMusicErrorCode code = MVMusicErrorNone;
    if (deviceManager_->connectionState() == Connected) {
        const std::shared_ptr<const Music::SyncServiceResult> result =
            syncManager_ ? syncManager_->lastResult() : nullptr;
        // The result stores its error kind as a plain int, hence the cast of the enum before
        // comparing.
        if (result && result->errorKind == static_cast<int>(Music::SyncErrorKind::OutOfSpace)) {
            code = MVMusicErrorStorageFull;
            // The storage figures read again since that sync show whether
            // the watch is still full.
            const std::shared_ptr<const Music::DeviceData> data = dataProvider_ ? dataProvider_->deviceData() : nullptr;
            if (errorsController_->currentError() == MVMusicErrorStorageFull && data &&
                data->storageInfo != result->storageInfo)
                code = MVMusicErrorNone;
        }
    } else if (autoConnectionStarted_) {
        // The connection error tells how the watch was lost: SyncFailed means in the middle of a
        // transfer, and other values, no error included, show it as disconnected.
        code = deviceManager_->connectionError() == SyncFailed ? MVMusicErrorTransferInterrupted
                                                               : MVMusicErrorWatchDisconnected;
    }
    errorsController_->setCurrentError(code);
}

// Runs on a loader worker. The order matters: the view is published first, then the sync manager
// gets its lists, then a refresh may start, and the session is looked at last, when the effects of
// the earlier steps can be seen.
void MVMusicWindowListeners::loaderFinished(const std::shared_ptr<MVAllPlaylistsLoader>& loader) {
    if (loader != loader_)
        return;
    const std::shared_ptr<const MVAllPlaylistsInfo> info = loader->result();
    {
        // The lock covers the swap alone. Held over the window calls below, it would deadlock if
        // the window asked for info() on this thread, since the mutex is not recursive.
        std::lock_guard<std::mutex> lock(infoMutex_);
        info_ = info;
    }
    // Handed over before the two posts, so that what they set off can draw on the new view.
    window_.handOver(info);
    window_.post(StorageSegmentsMessage);
    window_.post(StatusTextMessage);
    // Taking the mark clears it in the same step: one refresh is reported by one load, and two
    // refreshes that finish before a result are reported together.
    if (reportLoads_.exchange(false))
        window_.reportLoads(info);
    const MVMusicErrorCode error = currentError();
    if (error != MVMusicErrorWatchDisconnected && error != MVMusicErrorTransferInterrupted) {
        // A load without a result hands over empty lists even during a refresh. Real lists wait
        // while a refresh runs; refreshFinished loads again, and that result can bring them.
        if (syncManager_ && !info)
            syncManager_->update({}, {});
        else if (syncManager_ && !isRefreshing()) {
            const MVAllPlaylistsInfo::SyncLists lists = info->syncLists();
            syncManager_->update(lists.playlistsToDelete, lists.playlistsToUpload);
        }
        // Asked after the update above, because a sync set going by it must keep the refresh
        // waiting. The mark then stays, and the load made in syncFinished leads back here.
        if (refreshPending_ && !isSyncing() && refreshManager_) {
            // Cleared before the call, so that a settings or device change arriving while refresh
            // runs can set it again without this line wiping it.
            refreshPending_ = false;
            refreshManager_->refresh(1);
        }
    }
    // A refresh still owed keeps the window from being marked loaded. With the watch away the
    // block above is skipped, so after a settings change the mark stays and this waits.
    if (!refreshPending_)
        window_.markLoaded();
    // Choices made here carry the automatic source, which tells them from the user's. A change
    // they cause returns through selectionChanged and asks for another load.
    if (info && selection_) {
        for (const std::shared_ptr<MVUniversalPlaylist>& playlist : info->playlistsToSelect())
            selection_->select(playlist->identity(), MVPlaylistSelectionSourceAuto);
        for (const std::shared_ptr<MVUniversalPlaylist>& playlist : info->playlistsToReset())
            selection_->reset(playlist->identity(), MVPlaylistSelectionSourceAuto);
    }
    if (loadAgain_.exchange(false))
        load();
    // A load asked for just above, by the selection or the loadAgain_ mark, leaves the session
    // open here; the decision then falls to that load's result.
    if (!isRefreshing() && !isSyncing() && !loader->isLoading()) {
        // No view counts as no work, so the session closes. With one playlist to upload it stays
        // open, unless the sync manager holds that upload back.
        const MVAllPlaylistsInfo::SyncLists lists = info ? info->syncLists() : MVAllPlaylistsInfo::SyncLists();
        // Work the watch refused waits for the user, not in a session.
        if ((lists.playlistsToDelete.empty() && lists.playlistsToUpload.empty()) ||
            (syncManager_ && syncManager_->holdsBack(lists.playlistsToDelete, lists.playlistsToUpload))) {
            const std::shared_ptr<Music::MovaroMusicDevice> device =
                refreshManager_ ? refreshManager_->device() : nullptr;
            if (device)
                device->closeSession();
        }
    }
}

void MVMusicWindowListeners::currentDeviceChanged(MVMusicDeviceManager* manager) {
    if (manager != deviceManager_.get())
        return;
    startAutoConnection();
    // Set before the load, so that the result finds it and can start the refresh for the new
    // watch.
    refreshPending_ = true;
    load();
    updateCurrentError();
}

void MVMusicWindowListeners::connectionStatusChanged(MVMusicDeviceManager* manager, MVMusicDeviceConnectionState,
                                                     MVMusicDeviceError, MVMusicDeviceConnectionState newState,
                                                     MVMusicDeviceError) {
    if (manager != deviceManager_.get() || newState != Disconnected)
        return;
    startAutoConnection();
    load();
}

void MVMusicWindowListeners::deviceDataChanged(MVMusicDataProvider* provider) {
    if (provider == dataProvider_.get())
        load();
}

void MVMusicWindowListeners::playlistsChanged(MVLocalPlaylistsManager* manager) {
    if (manager != localPlaylistsManager_.get())
        return;
    // A load under way read the playlists before this change; it loads again
    // once it has reported, so that the change is not lost. The mark comes
    // first: a load that reports between the look and the mark would leave it
    // unread.
    loadAgain_ = true;
    // This call and loaderFinished may both see the mark, but the exchange gives it to one of
    // them, so a single change does not load twice.
    if (!isLoading() && loadAgain_.exchange(false))
        load();
}

// A refresh begun elsewhere meets the pending request too, so loaderFinished does not start a
// second one for it.
void MVMusicWindowListeners::refreshStarted(MVMusicRefreshManager* manager) {
    if (manager == refreshManager_.get())
        refreshPending_ = false;
}

void MVMusicWindowListeners::refreshFinished(MVMusicRefreshManager* manager) {
    if (manager != refreshManager_.get())
        return;
    // Marked before the load, or a quick result would pass without reporting the loads.
    reportLoads_ = true;
    load();
}

void MVMusicWindowListeners::selectionChanged(MVPlaylistsSelection* selection, const std::string&,
                                              MVPlaylistSelectionSource, MVPlaylistSelectionState,
                                              MVPlaylistSelectionState) {
    if (selection == selection_.get())
        load();
}

void MVMusicWindowListeners::syncStarted(MVPlaylistsSyncManager* manager) {
    if (manager != syncManager_.get())
        return;
    window_.post(SyncStartedMessage);
    window_.post(StatusTextMessage);
    updateCurrentError();
}

void MVMusicWindowListeners::syncFinished(MVPlaylistsSyncManager* manager,
                                          const std::shared_ptr<const Music::SyncServiceResult>& result) {
    if (manager != syncManager_.get())
        return;
    // Besides showing what the sync changed, this load gives a refresh held up by the sync its
    // chance to start.
    load();
    window_.post(SyncFinishedMessage);
    window_.post(StatusTextMessage);
    updateCurrentError();
    // Status 0 brings the notification and 1 the message of a dropped connection; another status,
    // or no result, ends with the status text alone.
    if (result && result->status == 0)
        window_.post(NotificationMessage);
    else if (result && result->status == 1)
        window_.post(DroppedConnectionMessage);
}

void MVMusicWindowListeners::operationStarted(MVPlaylistsSyncManager* manager,
                                              const std::shared_ptr<Music::SyncServiceOperation>&) {
    operationChanged(manager);
}

void MVMusicWindowListeners::operationFinished(MVPlaylistsSyncManager* manager,
                                               const std::shared_ptr<Music::SyncServiceOperation>&) {
    operationChanged(manager);
}

// Starts and finishes are treated alike: either one can change both the lists and the status line.
void MVMusicWindowListeners::operationChanged(MVPlaylistsSyncManager* manager) {
    if (manager != syncManager_.get())
        return;
    load();
    window_.post(StatusTextMessage);
}

void MVMusicWindowListeners::currentErrorChanged(MVMusicErrorsController* controller) {
    if (controller == errorsController_.get())
        window_.post(ShowErrorMessage, controller->currentError(), 1);
}

void MVMusicWindowListeners::timerFired(MVTimerScheduler* timer) {
    if (timer != giveUpTimer_.get())
        return;
    gate_->run([this] {
        // After a failed sync the pending choices and the retries both stay, so the interrupted
        // work can go on when the watch returns.
        if (deviceManager_ && deviceManager_->connectionError() == SyncFailed)
            return;
        if (selection_)
            selection_->resetAll();
        giveUpTimer_->cancel();
        // The delegate is still set, so a running controller reports this stop to
        // autoConnectionStopped, where the mark and the error are brought up to date.
        if (autoConnection_)
            autoConnection_->stop();
    });
}

void MVMusicWindowListeners::autoConnectionStarted(MVDeviceAutoConnectionController* controller) {
    if (controller != autoConnection_.get())
        return;
    gate_->run([this] {
        // Set before the error is worked out, which reads it: with the watch disconnected, false
        // gives no error and true gives the disconnected one.
        autoConnectionStarted_ = true;
        giveUpTimer_->schedule(GiveUpIntervalMs);
        updateCurrentError();
    });
}

void MVMusicWindowListeners::autoConnectionStopped(MVDeviceAutoConnectionController* controller) {
    if (controller != autoConnection_.get())
        return;
    gate_->run([this] {
        autoConnectionStarted_ = false;
        giveUpTimer_->cancel();
        // The error first: the load's result must not find the watch still
        // reported away, or it hands the sync manager nothing.
        updateCurrentError();
        load();
    });
}

void MVMusicWindowListeners::musicFoldersChanged(MVMusicSettings* settings) {
    settingsChanged(settings);
}

void MVMusicWindowListeners::libraryChanged(MVMusicSettings* settings) {
    settingsChanged(settings);
}

void MVMusicWindowListeners::settingsChanged(MVMusicSettings* settings) {
    if (settings != &settings_)
        return;
    // Marked before the load, as for a new watch. With the watch away the request is kept until a
    // later result can act on it.
    refreshPending_ = true;
    load();
}
