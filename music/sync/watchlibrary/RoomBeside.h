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
    // posted, and of those a listing showed come since: while the room is
    // not known, the reservation as it stands holds what the watch held
    // when it was posted, and these come beside it.
    uint64_t sentSinceReserved = 0;
    // The bytes the playlists count that the watch no longer holds: tracks
    // of a playlist kept for a file that could not be read, which this
    // program deleted and the folder's listing then left out.
    uint64_t gone = 0;

    // The room the watch's files take, with the playlists' own bytes.
    uint64_t withPlaylists(uint64_t playlistBytes) const {
        const uint64_t all = playlistBytes + bytes;
        return all > gone ? all - gone : 0;
    }
};

}  // namespace Music
