#include "tests/music/context/ChoiceCheck.h"

namespace choicecheck {

// The faults of the program that the check still finds. Each entry names
// the invariant and the trait of the cases that break it, and a line on its
// cause. Remove an entry once its fault is fixed: the check then fails on
// any case that still breaks it.
const std::vector<KnownOpenChoiceFault>& knownOpenChoiceFaults() {
    static const std::vector<KnownOpenChoiceFault> faults = {
        // The untick of a stopped upload is stored only once its clean-up
        // ended: an exit before that keeps the tick, and the next start
        // sends the playlist whole again.
        {"untick lost", "exit before a stopped upload ended", "stopped upload's untick stored after its clean-up"},
        {"row status", "exit before a stopped upload ended", "stopped upload's untick stored after its clean-up"},
        {"false success", "exit before a stopped upload ended", "stopped upload's untick stored after its clean-up"},
        {"not healed", "exit before a stopped upload ended", "stopped upload's untick stored after its clean-up"},
        {"sent twice", "exit before a stopped upload ended", "stopped upload's untick stored after its clean-up"},
        // The same for a first upload the user stopped: its untick is never
        // stored, and an exit before its clean-up ended leaves its files.
        {"untick lost", "exit after a new upload stopped", "stopped upload's untick never stored"},
        {"row status", "exit after a new upload stopped", "stopped upload's untick never stored"},
        {"not healed", "exit after a new upload stopped", "stopped upload's untick never stored"},
        {"false success", "exit after a new upload stopped", "stopped upload's untick never stored"},
        // A stored untick is cleared only by a removal of the run that
        // stored it: one carried out otherwise leaves it for good.
        {"untick outlives the removal", "", "untick kept after the playlist left the watch"},
        {"row queued for removal off the watch", "", "untick kept after the playlist left the watch"},
        {"false success", "kept after its removal", "untick kept after the playlist left the watch"},
        {"not healed", "kept after its removal", "untick kept after the playlist left the watch"},
        {"row status", "kept after its removal", "untick kept after the playlist left the watch"},
        {"tick lost", "kept after its removal", "untick kept after the playlist left the watch"},
        // A failed run that is no lost watch resets every pending choice,
        // the unticks too.
        {"untick lost", "failed run", "a failed run resets the stored untick"},
        {"row status", "failed run", "a failed run resets the stored untick"},
        {"false success", "failed run", "a failed run resets the stored untick"},
        {"not healed", "failed run", "a failed run resets the stored untick"},
        // The choice is stored in two settings writes: cut between them, a
        // tick reads as an untick, and an untick is lost.
        {"deleted playlist", "cut write", "the choice's two settings writes"},
        {"untick lost", "cut write", "the choice's two settings writes"},
        {"tick lost", "cut write", "the choice's two settings writes"},
        {"row status", "cut write", "the choice's two settings writes"},
        {"false success", "cut write", "the choice's two settings writes"},
        {"not healed", "cut write", "the choice's two settings writes"},
        // The reservation leaves out the playlists another computer put on
        // the watch.
        {"reservation", "another computer's playlist", "reservation without another computer's playlists"},
        // The room reserved for an upload stays reserved when the run then
        // fails and the watch holds less.
        {"reservation", "failed run", "room reserved for a failed upload"},
        // A tick is cleared only by an upload that ended without an error:
        // one the run completed otherwise (a refused track sent again, an
        // exit after the watch held it whole) stays pending.
        {"row queued though whole on the watch", "", "tick kept after the playlist is whole"},
    };
    return faults;
}

}  // namespace choicecheck
