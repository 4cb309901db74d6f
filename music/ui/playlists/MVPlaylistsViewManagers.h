#pragma once

#include "music/context/MVPlaylistsSelection.h"

#include <memory>
#include <string>

class MVInternalPlaylistsManager;
class QWidget;

// What the playlists page asks of the music managers: the refresh manager's
// state and commands, whether a sync runs, the user's own playlists, the
// signed-in user and the watch's name, the music settings dialog, and the
// news of the refresh manager, the selection and the errors controller. The
// music context's managers stand behind it; tests script it.
class MVPlaylistsViewManagers {
public:
    // The managers' news, on the thread that made it (often a worker).
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void refreshStarted() = 0;
        virtual void refreshFinished() = 0;
        // The pending choice about the identity's playlist changed.
        virtual void selectionChanged(const std::string& identity, MVPlaylistSelectionSource source) = 0;
        virtual void currentErrorChanged() = 0;
    };

    virtual ~MVPlaylistsViewManagers() = default;
    virtual bool isRefreshing() = 0;
    // Reloads the watch's and the local playlists.
    virtual void refresh() = 0;
    virtual void cancelRefresh() = 0;
    virtual bool isSyncing() = 0;
    virtual std::shared_ptr<MVInternalPlaylistsManager> internalPlaylistsManager() = 0;
    virtual std::string userId() = 0;
    // The version text of the signed-in user's watch record; empty without one.
    virtual std::string watchName() = 0;
    // Runs the music settings dialog over the parent.
    virtual void showMusicSettings(QWidget* parent) = 0;
    // Once removed, a listener is not called again, not even from a thread
    // whose news is under way.
    virtual void addListener(Listener* listener) = 0;
    virtual void removeListener(Listener* listener) = 0;
};
