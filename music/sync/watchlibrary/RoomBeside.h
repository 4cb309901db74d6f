#pragma once

#include <cstdint>

namespace Music {

// The room the watch's files take beside the playlists the library counts:
// the files held outside any playlist, and each folder that could not be
// read, by what its listing or the last reading showed of it. Not known:
// some such folder was never read, and only the reservation as it stands
// holds its room.
struct RoomBeside {
    uint64_t bytes = 0;
    // The playlists of those folders that the counted ones do not hold.
    int playlists = 0;
    bool known = true;
    // The bytes of the audio files sent since the reservation was last
    // posted: while the room is not known, the reservation as it stands
    // holds what the watch held when it was posted, and these come beside
    // it.
    uint64_t sentSinceReserved = 0;
};

}  // namespace Music
