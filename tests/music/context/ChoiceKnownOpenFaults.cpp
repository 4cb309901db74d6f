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
        // After a failed run whose answers were lost, the program's reading
        // takes a copy the watch holds whole and named for one it does not
        // name whole (it cannot tell a write the watch carried out from one
        // it refused), keeps the tick, and, the upload being refused work,
        // starts no run that would read the watch again until a restart or
        // another choice.
        {"row queued though whole on the watch", "failed run", "tick kept on a copy a cut reading doubts"},
    };
    return faults;
}

}  // namespace choicecheck
