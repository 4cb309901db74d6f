#pragma once

#include "music/ui/adapters/MVMusicContextPlaylistsManagers.h"
#include "music/ui/adapters/MVMusicContextTracksManagers.h"
#include "music/ui/window/MVMusicWindowManagers.h"

class MVMusicContext;
class MVMusicScreenContext;

// What the music window is made with, on the program's music context: the
// managers of its two list screens live as long as it does.
class MVMusicContextWindowManagers : public MVMusicWindowManagers {
public:
    MVMusicContextWindowManagers(MVMusicContext& context, MVMusicScreenContext& screens);

    MVPlaylistsViewManagers& playlistsManagers() override;
    MVTracksScreenManagers& tracksManagers() override;
    MVArtworksProvider* artworksProvider() override;
    std::shared_ptr<MVShownPlaylists> shownPlaylists(const std::shared_ptr<const MVAllPlaylistsInfo>& info) override;
    std::unique_ptr<MVMusicWindowReconciler> createReconciler(MVMusicWindowReconciler::Window& window) override;

private:
    MVMusicContext& context_;
    MVMusicScreenContext& screens_;
    MVMusicContextPlaylistsManagers playlistsManagers_;
    MVMusicContextTracksManagers tracksManagers_;
};
