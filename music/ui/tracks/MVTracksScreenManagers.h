#pragma once

#include <memory>
#include <string>

class MVInternalPlaylistsManager;

namespace Music {
class SyncServiceOperation;
}

// What the tracks screen asks of the music managers: the user's own
// playlists, the signed-in user, and the news of the selection, the errors
// controller and the sync manager. The music context's managers stand behind
// it; tests script it.
class MVTracksScreenManagers {
public:
    // The managers' news, on the thread that made it (often a worker).
    class Listener {
    public:
        virtual ~Listener() = default;
        // The pending choice about the identity's playlist changed.
        virtual void selectionChanged(const std::string& identity) = 0;
        virtual void currentErrorChanged() = 0;
        // A sync operation ended, in whatever way.
        virtual void operationFinished(const Music::SyncServiceOperation& operation) = 0;
    };

    virtual ~MVTracksScreenManagers() = default;
    virtual std::shared_ptr<MVInternalPlaylistsManager> internalPlaylistsManager() = 0;
    virtual std::string userId() = 0;
    // Once removed, a listener is not called again, not even from a thread
    // whose news is under way.
    virtual void addListener(Listener* listener) = 0;
    virtual void removeListener(Listener* listener) = 0;
};
