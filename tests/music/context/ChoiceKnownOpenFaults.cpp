#include "tests/music/context/ChoiceCheck.h"

namespace choicecheck {

// The faults of the program that the check still finds. Each entry names
// the invariant and the trait of the cases that break it, and a line on its
// cause. Remove an entry once its fault is fixed: the check then fails on
// any case that still breaks it.
const std::vector<KnownOpenChoiceFault>& knownOpenChoiceFaults() {
    static const std::vector<KnownOpenChoiceFault> faults = {
        // The reservation leaves out the playlists another computer put on
        // the watch.
        {"reservation", "another computer's playlist", "reservation without another computer's playlists"},
        // A tick is cleared only by an upload that ended without an error:
        // one the run completed otherwise (a refused track sent again, an
        // exit after the watch held it whole) stays pending.
        {"row queued though whole on the watch", "", "tick kept after the playlist is whole"},
    };
    return faults;
}

}  // namespace choicecheck
