#pragma once

#include "music/context/MVAllPlaylistsInfo.h"

// The order of the playlists table: the user's own database playlists first,
// newest first; then by name compared upper-cased in the global locale, then
// by the exact bytes of the name, then by identity.
class MVAllPlaylistsTableOrder {
public:
    static void sort(MVAllPlaylistsInfo::Playlists& playlists);
};
