#pragma once

#include "music/context/MVMusicErrorsController.h"
#include "music/context/MVMusicRefreshManager.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/library/ListenerSet.h"
#include "music/ui/playlists/MVPlaylistsViewManagers.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class MVMusicContext;
class MVMusicScreenContext;

// What the playlists page uses of the program's music context. It listens to
// the context's refresh manager, selection and errors controller for as long
// as it lives and passes their news on to the page; news from managers other
// than the context's own is ignored.
class MVMusicContextPlaylistsManagers : public MVPlaylistsViewManagers,
                                        public MVMusicRefreshManagerListener,
                                        public MVPlaylistsSelectionListener,
                                        public MVMusicErrorsControllerListener {
public:
    // The screens' view of the same context gives the signed-in user, the
    // watch record and the settings dialog's context.
    MVMusicContextPlaylistsManagers(MVMusicContext& context, MVMusicScreenContext& screens);
    ~MVMusicContextPlaylistsManagers() override;

    MVMusicContextPlaylistsManagers(const MVMusicContextPlaylistsManagers&) = delete;
    MVMusicContextPlaylistsManagers& operator=(const MVMusicContextPlaylistsManagers&) = delete;

    bool isRefreshing() override;
    void refresh() override;
    void cancelRefresh() override;
    bool isSyncing() override;
    std::shared_ptr<MVInternalPlaylistsManager> internalPlaylistsManager() override;
    std::string userId() override;
    std::string watchName() override;
    void showMusicSettings(QWidget* parent) override;
    void addListener(Listener* listener) override;
    void removeListener(Listener* listener) override;

    void refreshStarted(MVMusicRefreshManager* manager) override;
    void refreshFinished(MVMusicRefreshManager* manager) override;
    void selectionChanged(MVPlaylistsSelection* selection, const std::string& identity,
                          MVPlaylistSelectionSource source, MVPlaylistSelectionState previousState,
                          MVPlaylistSelectionState newState) override;
    void currentErrorChanged(MVMusicErrorsController* controller) override;

    // Runs the settings dialog; tests answer it themselves.
    std::function<int(QDialog& dialog)> runModal;

private:
    MVMusicContext& context_;
    MVMusicScreenContext& screens_;
    const std::shared_ptr<MVMusicRefreshManager> refreshManager_;
    const std::shared_ptr<MVPlaylistsSelection> selection_;
    const std::shared_ptr<MVMusicErrorsController> errorsController_;
    Music::ListenerSet<Listener> listeners_;
};
