#pragma once

#include "music/library/LocalTrackInfo.h"
#include "music/library/PlaylistDescription.h"

#include <vector>

namespace Music {

// One playlist as a source or the playlist database describes it.
struct LocalPlaylistInfo {
    PlaylistDescription description;
    // The entries in the source's order; one file may appear more than once.
    std::vector<LocalTrackInfo> tracks;
};

}  // namespace Music
