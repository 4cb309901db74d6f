/*
 * Keeps the music window in step with the watch, the playlists, the selection, syncs and settings
 * by loading the whole view again after a change. Callbacks from the sources set marks and ask for
 * a load, and loaderFinished acts on the result: it publishes the view, hands work to the sync
 * manager, starts an owed refresh and closes an idle session. The error code is the gate for that
 * work, so updateCurrentError gathers the facts and MVMusicErrorPolicy picks the code. Retries and
 * giving up are left to autoConnection_, which is told of connection news and reports back when it
 * starts or stops.
 */
#include "music/context/window/MVMusicWindowReconciler.h"

#include "music/context/MVAllPlaylistsInfo.h"
#include "music/context/MVMusicContext.h"
#include "music/context/MVMusicLoginManager.h"
#include "music/context/texts/MVWindowText.h"
#include "music/context/window/MVMusicErrorPolicy.h"
#include "music/device/MovaroMusicDevice.h"
#include "music/sync/devicedata/DeviceData.h"
#include "music/sync/engine/SyncError.h"
#include "music/sync/service/SyncServiceResult.h"
#include "music/sync/tracker/Tracker.h"

namespace {

// The getters named in the constructor share one shape, const and returning a shared pointer, so
// one helper fetches them all and gives null without a context.
template <class Manager>
std::shared_ptr<Manager> from(MVMusicContext* context, std::shared_ptr<Manager> (MVMusicContext::*get)() const) {
    return context ? (context->*get)() : nullptr;
}

}  // namespace

// autoConnection_ receives this object before it is fully built. That works because its
// constructor keeps the reference and calls nothing on it; the first call can come after start.
MVMusicWindowReconciler::MVMusicWindowReconciler(MVMusicContext* context, MVMusicSettings& settings, Window& window)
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
      autoConnection_(context, *this) {}

// Stops before the members are destroyed, since a loader worker or a timer thread may still be
// inside a callback.
MVMusicWindowReconciler::~MVMusicWindowReconciler() {
    stop();
}

void MVMusicWindowReconciler::start() {
    if (started_)
        return;
    started_ = true;
    // The error first: the first load's result, which may come before this
    // returns, must find the watch as it is, not the none of a window just
    // made, which would start a refresh of a watch that is away.
    updateCurrentError();
    // Set before loading, so that the first result has somewhere to go.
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
    // Comes after the device manager has its listener, so that what the immediate attempt does to
    // the connection reaches connectionStatusChanged.
    autoConnection_.start();
    // Worked out a second time because the attempt just made may have changed the connection since
    // the first look.
    updateCurrentError();
    if (errorsController_)
        errorsController_->addListener(this);
}

void MVMusicWindowReconciler::stop() {
    if (!started_)
        return;
    // Makes a second stop, such as the destructor's, return at once.
    started_ = false;
    leave();
    // Waits for a view being handed over on a loader worker.
    loader_->setDelegate(nullptr);
    // Follows leave, so that no fresh connection report resumes the retries it ends. When it
    // returns, neither the timer nor the controller calls in any more.
    autoConnection_.stop();
}

void MVMusicWindowReconciler::leave() {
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

void MVMusicWindowReconciler::load() {
    loader_->load();
}

bool MVMusicWindowReconciler::isLoading() {
    return loader_->isLoading();
}

// Copies the pointer under the lock that loaderFinished takes to replace it. A reader keeps its
// view for as long as it holds the copy, and has to expect null.
std::shared_ptr<const MVAllPlaylistsInfo> MVMusicWindowReconciler::info() {
    std::lock_guard<std::mutex> lock(infoMutex_);
    return info_;
}

bool MVMusicWindowReconciler::isRefreshing() {
    return refreshManager_ && refreshManager_->isRefreshing();
}

bool MVMusicWindowReconciler::isSyncing() {
    return syncManager_ && syncManager_->isSyncing();
}

// Without an errors controller this is none, so loaderFinished treats the watch as present.
MVMusicErrorCode MVMusicWindowReconciler::currentError() {
    return errorsController_ ? errorsController_->currentError() : MVMusicErrorNone;
}

// The flag, not the empty string, is what selects "watch" when no tracker is current.
std::string MVMusicWindowReconciler::deviceName() {
    const std::shared_ptr<MVMusicLoginManager> login = context_ ? context_->loginManager() : nullptr;
    const std::shared_ptr<Music::Tracker> tracker = login ? login->currentTracker() : nullptr;
    return MVWindowText::deviceName(tracker ? tracker->trackerInfo().data.version : std::string(), tracker != nullptr);
}

MVSyncStatusText::Inputs MVMusicWindowReconciler::statusInputs() {
    MVSyncStatusText::Inputs inputs;
    inputs.info = info();
    const std::shared_ptr<MVMusicLoginManager> login = context_ ? context_->loginManager() : nullptr;
    if (const std::shared_ptr<Music::Tracker> tracker = login ? login->currentTracker() : nullptr)
        inputs.trackerVersion = tracker->trackerInfo().data.version;
    // Returning here leaves the sync fields at their defaults, with the view and the version
    // already set.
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

void MVMusicWindowReconciler::updateCurrentError() {
    if (!errorsController_ || !deviceManager_)
        return;
    MVMusicErrorPolicy::State state;
    state.connectionState = deviceManager_->connectionState();
    state.connectionError = deviceManager_->connectionError();
    // The code now shown is an input as well: the policy drops the storage error only when that is
    // the code showing.
    state.currentError = errorsController_->currentError();
    const std::shared_ptr<const Music::SyncServiceResult> result = syncManager_ ? syncManager_->lastResult() : nullptr;
    state.lastSyncOutOfSpace = result && result->errorKind == static_cast<int>(Music::SyncErrorKind::OutOfSpace);
    // The flag is true only with a result, so result needs no test of its own inside. When the
    // last sync did not run out of room the storage figures play no part, and are not fetched.
    if (state.lastSyncOutOfSpace) {
        const std::shared_ptr<const Music::DeviceData> data = dataProvider_ ? dataProvider_->deviceData() : nullptr;
        // No provider or no data counts as not read again, which keeps the storage error up.
        state.storageReadSinceLastSync = data && data->storageInfo != result->storageInfo;
    }
    errorsController_->setCurrentError(MVMusicErrorPolicy::currentError(state));
}

// Called on a loader worker. It reads the error code as the callbacks left it, so a callback that
// changes whether the watch is away should update the code before it loads.
void MVMusicWindowReconciler::loaderFinished(const std::shared_ptr<MVAllPlaylistsLoader>& loader) {
    if (loader != loader_)
        return;
    const std::shared_ptr<const MVAllPlaylistsInfo> info = loader->result();
    {
        // Held for the swap only, so the window can call info() from the calls below without
        // blocking on its own thread's lock.
        std::lock_guard<std::mutex> lock(infoMutex_);
        info_ = info;
    }
    window_.handOver(info);
    window_.post(StorageSegmentsMessage);
    window_.post(StatusTextMessage);
    // The mark set by refreshFinished is used up here, so later loads do not report again until
    // another refresh ends.
    if (reportLoads_.exchange(false))
        window_.reportLoads(info);
    // With the watch away neither lists nor a refresh go out. refreshPending_ is left set, so the
    // request lives on until a result finds the watch back.
    if (!MVMusicErrorPolicy::isWatchAway(currentError())) {
        if (syncManager_ && !info)
            syncManager_->update({}, {});
        else if (syncManager_ && !isRefreshing()) {
            // A view read in the middle of a refresh is not turned into work; the load after the
            // refresh supplies the lists.
            const MVAllPlaylistsInfo::SyncLists lists = info->syncLists();
            syncManager_->update(lists.playlistsToDelete, lists.playlistsToUpload);
        }
        // The update above may have set a sync going, and then the refresh waits for the load that
        // follows the sync.
        if (refreshPending_ && !isSyncing() && refreshManager_) {
            // Cleared ahead of the call, so that a request made while the refresh starts is not
            // lost to this line.
            refreshPending_ = false;
            refreshManager_->refresh(MVMusicRefreshManager::RefreshAll);
        }
    }
    // Still pending means a refresh is owed and the view is not yet the final one. A refresh
    // started just above has cleared the mark, so the window counts as loaded without waiting for
    // its end.
    if (!refreshPending_)
        window_.markLoaded();
    if (info && selection_) {
        for (const std::shared_ptr<MVUniversalPlaylist>& playlist : info->playlistsToSelect())
            selection_->select(playlist->identity(), MVPlaylistSelectionSourceAuto);
        for (const std::shared_ptr<MVUniversalPlaylist>& playlist : info->playlistsToReset())
            selection_->reset(playlist->identity(), MVPlaylistSelectionSourceAuto);
        // These resets come as bare identities, with no playlist object in the view to ask for
        // one.
        for (const std::string& identity : info->identitiesToReset())
            selection_->reset(identity, MVPlaylistSelectionSourceAuto);
    }
    if (loadAgain_.exchange(false))
        load();
    // Looks at the loader again because the steps above may have asked for another load, whose
    // result will then make this decision.
    if (!isRefreshing() && !isSyncing() && !loader->isLoading()) {
        // Without a view both lists are empty and the session closes. One deletion that is not
        // held back keeps it open for the sync.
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

void MVMusicWindowReconciler::currentDeviceChanged(MVMusicDeviceManager* manager) {
    if (manager != deviceManager_.get())
        return;
    // Another watch clears a give-up made for the earlier one, so the retries begin afresh.
    autoConnection_.resume();
    refreshPending_ = true;
    load();
    updateCurrentError();
}

void MVMusicWindowReconciler::connectionStatusChanged(MVMusicDeviceManager* manager, MVMusicDeviceConnectionState,
                                                     MVMusicDeviceError, MVMusicDeviceConnectionState newState,
                                                     MVMusicDeviceError) {
    if (manager != deviceManager_.get())
        return;
    // After a give-up, a late failure of the old attempt reports disconnected and the retries stay
    // stopped. If a click then starts a new attempt, connecting lifts the hold, and a disconnected
    // report after it starts the retries again.
    if (newState == Music::MovaroMusicDevice::State::Connected)
        autoConnection_.watchNews();
    else if (newState == Music::MovaroMusicDevice::State::Connecting)
        autoConnection_.watchConnecting();
    else if (newState == Music::MovaroMusicDevice::State::Disconnected)
        autoConnection_.watchDisconnected();
    // The error first: the load's result must find the watch as it is now.
    // The watch may connect with the automatic connection stopped (a
    // refresh after a give-up), whose stop would otherwise clear the error.
    updateCurrentError();
    // Connecting updates the error but loads nothing, since the watch can be given no work until
    // the attempt ends one way or the other.
    if (newState == Music::MovaroMusicDevice::State::Connected ||
        newState == Music::MovaroMusicDevice::State::Disconnected)
        load();
}

void MVMusicWindowReconciler::deviceDataChanged(MVMusicDataProvider* provider) {
    if (provider == dataProvider_.get())
        load();
}

void MVMusicWindowReconciler::playlistsChanged(MVLocalPlaylistsManager* manager) {
    if (manager != localPlaylistsManager_.get())
        return;
    // A load under way read the playlists before this change; it loads again
    // once it has reported, so that the change is not lost. The mark comes
    // first: a load that reports between the look and the mark would leave it
    // unread.
    loadAgain_ = true;
    // Either this call or the reporting load takes the mark, not both, so the change costs one
    // further load.
    if (!isLoading() && loadAgain_.exchange(false))
        load();
}

void MVMusicWindowReconciler::refreshStarted(MVMusicRefreshManager* manager) {
    if (manager != refreshManager_.get())
        return;
    // Holds for a refresh begun by anyone, so the owed one is not started on top of it.
    refreshPending_ = false;
    autoConnection_.watchNews();
}

void MVMusicWindowReconciler::refreshFinished(MVMusicRefreshManager* manager) {
    if (manager != refreshManager_.get())
        return;
    // Has to precede the load, whose result looks for the mark.
    reportLoads_ = true;
    load();
}

void MVMusicWindowReconciler::selectionChanged(MVPlaylistsSelection* selection, const std::string&,
                                              MVPlaylistSelectionSource, MVPlaylistSelectionState,
                                              MVPlaylistSelectionState) {
    if (selection == selection_.get())
        load();
}

void MVMusicWindowReconciler::syncStarted(MVPlaylistsSyncManager* manager) {
    if (manager != syncManager_.get())
        return;
    window_.post(SyncStartedMessage);
    window_.post(StatusTextMessage);
    updateCurrentError();
}

void MVMusicWindowReconciler::syncFinished(MVPlaylistsSyncManager* manager,
                                          const std::shared_ptr<const Music::SyncServiceResult>& result) {
    if (manager != syncManager_.get())
        return;
    // The new load shows the watch's changed contents and lets a refresh that waited for the sync
    // begin.
    load();
    window_.post(SyncFinishedMessage);
    window_.post(StatusTextMessage);
    updateCurrentError();
    // Without a result, or with a status other than 0 and 1, neither message goes out.
    if (result && result->status == 0)
        window_.post(NotificationMessage);
    else if (result && result->status == 1)
        window_.post(DroppedConnectionMessage);
}

void MVMusicWindowReconciler::operationStarted(MVPlaylistsSyncManager* manager,
                                              const std::shared_ptr<Music::SyncServiceOperation>&) {
    operationChanged(manager);
}

void MVMusicWindowReconciler::operationFinished(MVPlaylistsSyncManager* manager,
                                               const std::shared_ptr<Music::SyncServiceOperation>&) {
    operationChanged(manager);
}

// Shared by the start and the end of an operation, as both move the lists and the status text on.
void MVMusicWindowReconciler::operationChanged(MVPlaylistsSyncManager* manager) {
    if (manager != syncManager_.get())
        return;
    load();
    window_.post(StatusTextMessage);
}

void MVMusicWindowReconciler::currentErrorChanged(MVMusicErrorsController* controller) {
    if (controller == errorsController_.get())
        window_.post(ShowErrorMessage, controller->currentError(), 1);
}

void MVMusicWindowReconciler::autoConnectionStarted() {
    updateCurrentError();
    // Whether the watch is being looked for shows with its error.
    window_.post(ShowErrorMessage, currentError(), 1);
}

void MVMusicWindowReconciler::autoConnectionStopped() {
    updateCurrentError();
    // Posted even when the code stays the same: after a give-up the watch is disconnected as
    // before, so currentErrorChanged alone could not be relied on to tell the window that the
    // search has ended.
    window_.post(ShowErrorMessage, currentError(), 1);
    // Loads after the error is updated, so that a watch that has just connected is not taken for
    // one still away and its work held back.
    load();
}

void MVMusicWindowReconciler::musicFoldersChanged(MVMusicSettings* settings) {
    settingsChanged(settings);
}

void MVMusicWindowReconciler::libraryChanged(MVMusicSettings* settings) {
    settingsChanged(settings);
}

void MVMusicWindowReconciler::settingsChanged(MVMusicSettings* settings) {
    if (settings != &settings_)
        return;
    // Set first, so that the result of this load can start the refresh the new settings call for.
    refreshPending_ = true;
    load();
}
