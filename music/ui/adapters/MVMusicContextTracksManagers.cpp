/*
 * Relays news from three managers of the music context to the listeners of the tracks screen. The
 * constructor takes a shared pointer to each manager and registers this object with it, and the
 * destructor undoes that. In between, each callback checks that the news comes from the manager
 * held here, then hands the listeners only the part they use.
 */
#include "music/ui/adapters/MVMusicContextTracksManagers.h"

#include "music/context/MVMusicContext.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "music/ui/base/MVMusicScreenContext.h"

MVMusicContextTracksManagers::MVMusicContextTracksManagers(MVMusicContext& context, MVMusicScreenContext& screens)
    : context_(context),
      screens_(screens),
      selection_(context.playlistsSelection()),
      errorsController_(context.errorsController()),
      syncManager_(context.syncManager()) {
    // The listener set is already built when this body runs, so news that arrives during
    // registration finds it ready.
    selection_->addListener(this);
    errorsController_->addListener(this);
    syncManager_->addListener(this);
}

MVMusicContextTracksManagers::~MVMusicContextTracksManagers() {
    // The managers hold a bare pointer to this object and can outlive it, so it must leave them
    // before its members are destroyed.
    syncManager_->removeListener(this);
    errorsController_->removeListener(this);
    selection_->removeListener(this);
}

std::shared_ptr<MVInternalPlaylistsManager> MVMusicContextTracksManagers::internalPlaylistsManager() {
    return context_.localPlaylistsManager()->internalPlaylistsManager();
}

std::string MVMusicContextTracksManagers::userId() {
    return screens_.userId();
}

void MVMusicContextTracksManagers::addListener(Listener* listener) {
    listeners_.add(listener);
}

void MVMusicContextTracksManagers::removeListener(Listener* listener) {
    listeners_.remove(listener);
}

void MVMusicContextTracksManagers::selectionChanged(MVPlaylistsSelection* selection, const std::string& identity,
                                                    MVPlaylistSelectionSource, MVPlaylistSelectionState,
                                                    MVPlaylistSelectionState) {
    if (selection == selection_.get())
        listeners_.notify([&](Listener* listener) { listener->selectionChanged(identity); });
}

void MVMusicContextTracksManagers::currentErrorChanged(MVMusicErrorsController* controller) {
    if (controller == errorsController_.get())
        listeners_.notify([](Listener* listener) { listener->currentErrorChanged(); });
}

void MVMusicContextTracksManagers::operationFinished(MVPlaylistsSyncManager* manager,
                                                     const std::shared_ptr<Music::SyncServiceOperation>& operation) {
    // Listeners get a reference, so an empty pointer has to be stopped here.
    if (manager == syncManager_.get() && operation)
        listeners_.notify([&](Listener* listener) { listener->operationFinished(*operation); });
}
