#include "tests/music/context/ChoiceCheck.h"

namespace choicecheck {

// The faults of the program that the check still finds. Each entry names
// the invariant and the trait of the cases that break it, and a line on its
// cause. Remove an entry once its fault is fixed: the check then fails on
// any case that still breaks it.
const std::vector<KnownOpenChoiceFault>& knownOpenChoiceFaults() {
    static const std::vector<KnownOpenChoiceFault> faults = {
        {"old untick deletes a later copy", "another computer's unticked copy put back",
         "an untick of another computer's copy is cleared only by a reading that lists that copy: once it is "
         "gone, the untick deletes every copy that computer sends again"},
        {"click dropped", "",
         "a row whose folder cannot be read offers no action: the user's tick or untick of it is dropped"},
        {"false success", "folder refused until the end",
         "an untick of a playlist whose folder the watch refused to list is not carried out once the folder "
         "reads, and the run says SUCCESS (seed 41000392)"},
        {"not healed", "folder refused until the end",
         "an untick of a playlist whose folder the watch refused to list is not carried out once the folder "
         "reads, and the run says SUCCESS (seed 41000392)"},
    };
    return faults;
}

}  // namespace choicecheck
