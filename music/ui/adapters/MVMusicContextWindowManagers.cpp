/*
 * Gathers what the music window needs around one music context. The adapters of the two list
 * screens are members handed out by reference, so they must not be used once this object is gone.
 * Snapshots and reconcilers are made anew at each call and held by the caller.
 */
#include "music/ui/adapters/MVMusicContextWindowManagers.h"

#include "music/context/MVMusicContext.h"
#include "music/ui/adapters/MVContextShownPlaylists.h"
#include "music/ui/base/MVMusicScreenContext.h"

MVMusicContextWindowManagers::MVMusicContextWindowManagers(MVMusicContext& context, MVMusicScreenContext& screens)
    : context_(context),
      screens_(screens),
      playlistsManagers_(context, screens),
      tracksManagers_(context, screens) {}

MVPlaylistsViewManagers& MVMusicContextWindowManagers::playlistsManagers() {
    return playlistsManagers_;
}

MVTracksScreenManagers& MVMusicContextWindowManagers::tracksManagers() {
    return tracksManagers_;
}

MVArtworksProvider* MVMusicContextWindowManagers::artworksProvider() {
    // The caller gets no ownership through this bare pointer.
    return context_.artworksProvider().get();
}

std::shared_ptr<MVShownPlaylists> MVMusicContextWindowManagers::shownPlaylists(
    const std::shared_ptr<const MVAllPlaylistsInfo>& info) {
    // No info gives a null result, which callers must check for.
    return info ? std::make_shared<MVContextShownPlaylists>(info) : nullptr;
}

std::unique_ptr<MVMusicWindowReconciler> MVMusicContextWindowManagers::createReconciler(
    MVMusicWindowReconciler::Window& window) {
    return std::make_unique<MVMusicWindowReconciler>(&context_, screens_.musicSettings(), window);
}
