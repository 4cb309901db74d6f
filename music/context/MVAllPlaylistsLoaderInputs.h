#pragma once

#include "music/context/MVAllPlaylistsLoaderOperation.h"

class MVMusicContext;

// Copies what one all-playlists load works on from the music context's
// managers, on the caller's thread.
class MVAllPlaylistsLoaderInputs {
public:
    // Without a context every input stays empty.
    static MVAllPlaylistsLoaderOperation::Inputs read(MVMusicContext* context);
};
