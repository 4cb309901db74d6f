#pragma once

#include "music/context/window/MVMusicWindowReconciler.h"

#include <memory>

class MVAllPlaylistsInfo;
class MVArtworksProvider;
class MVPlaylistsViewManagers;
class MVShownPlaylists;
class MVTracksScreenManagers;

// What the music window is made with beside the screens' view of the music
// context: the managers of its playlists page and of its tracks screen, the
// album art, the list screens' view of a loaded snapshot, and its reconciler on
// the music managers. The program's music context stands behind it.
class MVMusicWindowManagers {
public:
    virtual ~MVMusicWindowManagers() = default;

    virtual MVPlaylistsViewManagers& playlistsManagers() = 0;
    virtual MVTracksScreenManagers& tracksManagers() = 0;
    // May be null.
    virtual MVArtworksProvider* artworksProvider() = 0;
    // Empty for no snapshot.
    virtual std::shared_ptr<MVShownPlaylists> shownPlaylists(const std::shared_ptr<const MVAllPlaylistsInfo>& info) = 0;
    // A new reconciler, not started, that tells the window.
    virtual std::unique_ptr<MVMusicWindowReconciler> createReconciler(MVMusicWindowReconciler::Window& window) = 0;
};
