#include "tests/music/context/ChoiceCheck.h"

namespace choicecheck {

// The faults of the program that the check still finds. Each entry names
// the invariant and the trait of the cases that break it, and a line on its
// cause. Remove an entry once its fault is fixed: the check then fails on
// any case that still breaks it.
const std::vector<KnownOpenChoiceFault>& knownOpenChoiceFaults() {
    static const std::vector<KnownOpenChoiceFault> faults = {
        // After a failed run whose answers were lost, the program's reading
        // takes a copy the watch holds whole and named for one it does not
        // name whole (it cannot tell a write the watch carried out from one
        // it refused), keeps the tick, and, the upload being refused work,
        // starts no run that would read the watch again until a restart or
        // another choice.
        {"row queued though whole on the watch", "failed run", "tick kept on a copy a cut reading doubts"},
        // After a failed run that took an unticked playlist off the watch,
        // the untick stays and the row says queued for removal until a
        // healthy run's reading; seeds 44, 73 and 132 of a long run. Likely
        // the failed run's reading left a folder unread that may still hold
        // the playlist, which keeps the untick on doubt; not yet traced.
        {"row queued for removal off the watch", "failed run", "untick kept after a failed run took the playlist off"},
    };
    return faults;
}

}  // namespace choicecheck
