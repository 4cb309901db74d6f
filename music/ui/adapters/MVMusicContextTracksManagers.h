#pragma once

#include "music/context/MVMusicErrorsController.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/library/ListenerSet.h"
#include "music/ui/tracks/MVTracksScreenManagers.h"

#include <memory>

class MVMusicContext;
class MVMusicScreenContext;

// What the tracks screen uses of the program's music context. It listens to
// the context's selection, errors controller and sync manager for as long as
// it lives and passes their news on to the screen; news from managers other
// than the context's own is ignored.
class MVMusicContextTracksManagers : public MVTracksScreenManagers,
                                     public MVPlaylistsSelectionListener,
                                     public MVMusicErrorsControllerListener,
                                     public MVPlaylistsSyncManagerListener {
public:
    // The screens' view of the same context gives the signed-in user.
    MVMusicContextTracksManagers(MVMusicContext& context, MVMusicScreenContext& screens);
    ~MVMusicContextTracksManagers() override;

    MVMusicContextTracksManagers(const MVMusicContextTracksManagers&) = delete;
    MVMusicContextTracksManagers& operator=(const MVMusicContextTracksManagers&) = delete;

    std::shared_ptr<MVInternalPlaylistsManager> internalPlaylistsManager() override;
    std::string userId() override;
    void addListener(Listener* listener) override;
    void removeListener(Listener* listener) override;

    void selectionChanged(MVPlaylistsSelection* selection, const std::string& identity,
                          MVPlaylistSelectionSource source, MVPlaylistSelectionState previousState,
                          MVPlaylistSelectionState newState) override;
    void currentErrorChanged(MVMusicErrorsController* controller) override;
    void operationFinished(MVPlaylistsSyncManager* manager,
                           const std::shared_ptr<Music::SyncServiceOperation>& operation) override;

private:
    MVMusicContext& context_;
    MVMusicScreenContext& screens_;
    const std::shared_ptr<MVPlaylistsSelection> selection_;
    const std::shared_ptr<MVMusicErrorsController> errorsController_;
    const std::shared_ptr<MVPlaylistsSyncManager> syncManager_;
    Music::ListenerSet<Listener> listeners_;
};
