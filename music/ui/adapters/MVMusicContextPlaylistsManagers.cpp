/*
 * Joins the playlists page to the music context: the page's requests go to the context's managers
 * or to the screens' context, and the managers' news goes out through listeners_. The refresh
 * manager, selection and errors controller are fetched once and held, so that the destructor
 * leaves the same objects the constructor joined. The sync manager and the local playlists manager
 * are asked of the context on each call. Both contexts are held by reference and must outlive this
 * object.
 */
#include "music/ui/adapters/MVMusicContextPlaylistsManagers.h"

#include "music/context/MVMusicContext.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "music/ui/base/MVMusicScreenContext.h"
#include "music/ui/settings/MVMusicSettingsController.h"

MVMusicContextPlaylistsManagers::MVMusicContextPlaylistsManagers(MVMusicContext& context,
                                                                 MVMusicScreenContext& screens)
    : runModal([](QDialog& dialog) { return dialog.exec(); }),
      context_(context),
      screens_(screens),
      refreshManager_(context.refreshManager()),
      selection_(context.playlistsSelection()),
      errorsController_(context.errorsController()) {
    // Joined in the constructor's body, when listeners_ and the held managers are already built,
    // so that news arriving from here on finds them ready.
    refreshManager_->addListener(this);
    selection_->addListener(this);
    errorsController_->addListener(this);
}

MVMusicContextPlaylistsManagers::~MVMusicContextPlaylistsManagers() {
    // The managers are shared and may live on, so each must forget this object before its members
    // are destroyed.
    errorsController_->removeListener(this);
    selection_->removeListener(this);
    refreshManager_->removeListener(this);
}

bool MVMusicContextPlaylistsManagers::isRefreshing() {
    return refreshManager_->isRefreshing();
}

void MVMusicContextPlaylistsManagers::refresh() {
    refreshManager_->refresh(MVMusicRefreshManager::RefreshAll);
}

void MVMusicContextPlaylistsManagers::cancelRefresh() {
    refreshManager_->cancel();
}

bool MVMusicContextPlaylistsManagers::isSyncing() {
    return context_.syncManager()->isSyncing();
}

std::shared_ptr<MVInternalPlaylistsManager> MVMusicContextPlaylistsManagers::internalPlaylistsManager() {
    return context_.localPlaylistsManager()->internalPlaylistsManager();
}

std::string MVMusicContextPlaylistsManagers::userId() {
    return screens_.userId();
}

std::string MVMusicContextPlaylistsManagers::watchName() {
    const std::optional<MVMusicScreenContext::Tracker> tracker = screens_.currentTracker();
    // The page shows the tracker record's version as the watch's name, and an empty name when
    // there is no tracker.
    return tracker ? tracker->version : std::string();
}

void MVMusicContextPlaylistsManagers::showMusicSettings(QWidget* parent) {
    // The dialog lives on the stack and is gone when this method returns, so runModal has to
    // finish with it before returning. It must also hold a function, as calling an empty one
    // throws.
    MVMusicSettingsController dialog(&screens_, parent);
    runModal(dialog);
}

void MVMusicContextPlaylistsManagers::addListener(Listener* listener) {
    listeners_.add(listener);
}

void MVMusicContextPlaylistsManagers::removeListener(Listener* listener) {
    listeners_.remove(listener);
}

void MVMusicContextPlaylistsManagers::refreshStarted(MVMusicRefreshManager* manager) {
    if (manager == refreshManager_.get())
        listeners_.notify([](Listener* listener) { listener->refreshStarted(); });
}

void MVMusicContextPlaylistsManagers::refreshFinished(MVMusicRefreshManager* manager) {
    if (manager == refreshManager_.get())
        listeners_.notify([](Listener* listener) { listener->refreshFinished(); });
}

void MVMusicContextPlaylistsManagers::selectionChanged(MVPlaylistsSelection* selection, const std::string& identity,
                                                       MVPlaylistSelectionSource source, MVPlaylistSelectionState,
                                                       MVPlaylistSelectionState) {
    // The two states are not passed on, so a listener that needs the present one has to ask for
    // it. The lambda captures by reference, which requires notify to call the listeners before it
    // returns.
    if (selection == selection_.get())
        listeners_.notify([&](Listener* listener) { listener->selectionChanged(identity, source); });
}

void MVMusicContextPlaylistsManagers::currentErrorChanged(MVMusicErrorsController* controller) {
    if (controller == errorsController_.get())
        listeners_.notify([](Listener* listener) { listener->currentErrorChanged(); });
}
