#include "tests/music/context/ChoiceCheck.h"

namespace choicecheck {

// The faults of the program that the check still finds. Each entry names
// the invariant and the trait of the cases that break it, and a line on its
// cause. Remove an entry once its fault is fixed: the check then fails on
// any case that still breaks it.
const std::vector<KnownOpenChoiceFault>& knownOpenChoiceFaults() {
    static const std::vector<KnownOpenChoiceFault> faults = {
        // Both with a folder whose listing the watch refuses. Seed 43000198:
        // a removal whose delete of a track is cut off and retried into a
        // 404, and whose listing then leaves the track out, counts the track
        // gone in its bytes but not among its removed files; the playlist
        // kept for its refused playlist file still lists the track as
        // present, and a reading that cannot get the track's own answer
        // leaves the folder unread, so the reservation keeps the track.
        // Seed 203: while the refused folder's room is not known the
        // reservation never goes lower; it keeps what the watch held when
        // the room became unknown after the program deleted that, and the
        // room reserved ahead of an upload by its estimated bytes where the
        // watch took fewer.
        {"reservation", "folder refused until the end",
         "a kept playlist counts a track its removal settled as gone; the reservation stays as it stood while a "
         "folder's room is not known"},
    };
    return faults;
}

}  // namespace choicecheck
