#pragma once

#include "music/context/MVAllPlaylistsInfo.h"
#include "music/context/MVAllPlaylistsLoader.h"
#include "music/context/MVMusicContext.h"

#include <chrono>
#include <memory>

namespace contexttest {

// What the music window does with the music context, without its screens,
// for a test and for a program of the tests that stands for another
// computer alike.

// As the window does when it opens: the music folder and the watch are
// read. True once the watch is connected and the reading has ended.
bool openWindow(MVMusicContext& context, std::chrono::milliseconds timeout);

// Loads the all-playlists view; null when the load did not end in time.
std::shared_ptr<const MVAllPlaylistsInfo> loadView(MVAllPlaylistsLoader& loader,
                                                   std::chrono::milliseconds timeout = std::chrono::seconds(20));

// What the window does with a new view: the selection takes its changes,
// and the sync manager its lists.
void handOver(MVMusicContext& context, const MVAllPlaylistsInfo& view);

}  // namespace contexttest
