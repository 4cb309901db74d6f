#pragma once

#include "music/library/PlaylistIdentity.h"

#include <cstdint>
#include <string>

namespace Music {

struct PlaylistDescription {
    PlaylistIdentity identity;
    // The name shown to the user.
    std::string name;
    // A PlaylistSourceType value; 0 when not set.
    int sourceType = 0;
    // Seconds since 1970-01-01 UTC when the user created the playlist; -1 when
    // not recorded.
    int64_t creationTime = -1;
};

}  // namespace Music
