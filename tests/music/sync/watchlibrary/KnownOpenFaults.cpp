#include "tests/music/sync/watchlibrary/LibraryCheck.h"

namespace librarycheck {

// The faults of the library that the randomized check still finds. Each
// entry names the invariant, the phase and the trait of the cases that break
// it, and a line on its cause. Remove an entry once its fault is fixed: the
// check then fails on any case that still breaks it.
const std::vector<KnownOpenFault>& knownOpenFaults() {
    static const std::vector<KnownOpenFault> faults = {};
    return faults;
}

// Single cases the check still finds whose cause is not yet known well
// enough for a class of their own, or whose class is open and found only
// by the long runs (MOVARO_LIBRARY_SEED=1000001 MOVARO_LIBRARY_CASES=4000,
// MOVARO_LIBRARY_SEED=2000001 MOVARO_LIBRARY_CASES=4000,
// MOVARO_LIBRARY_SEED=3000001 MOVARO_LIBRARY_CASES=1500,
// MOVARO_LIBRARY_SEED=4000001 MOVARO_LIBRARY_CASES=1500 and
// MOVARO_LIBRARY_SEED=5000001 MOVARO_LIBRARY_CASES=2500); remove an
// entry and run its seed alone to see whether it still fails.
const std::vector<KnownOpenSeed>& knownOpenSeeds() {
    static const std::vector<KnownOpenSeed> seeds = {
        {326, "a copy the master names dropped after a listing left out a playlist file"},
        {553, "a reservation below the watch with no folder left unread"},
        {605, "a root and a master both answering 404 taken for a watch without a library, though the record and "
              "the last-shown copies name its playlists: each is sent again into a new folder"},
        {658, "an added playlist's original dropped for a new copy after a listing left out a file"},
        {686, "a reservation above the watch from a last-shown copy whose folder is gone"},
        {1002652, "a playlist file the library wrote one reading earlier, cut short at the next, sent again into a "
                  "new folder; the merge then drops the original"},
        {1003477, "an added playlist's original dropped for a new copy after a reading that left it unread"},
        {1003537, "an added playlist's original dropped for a new copy after a reading that left it unread"},
        {2003056, "an added playlist's original dropped for a new copy after a listing left out a file"},
        {4000801, "a folder whose listing failed deleted whole, with a file sent whole whose answer was lost"},
        {4000836, "a copy the master names dropped"},
        {4001299, "a copy the master names dropped"},
        {5001005, "a reservation above the watch from a last-shown copy whose folder is gone"},
        {5001674, "an added playlist's original dropped for a new copy after a reading that left it unread"},
        {5002499, "playlists sent again into new folders while the library knew their copies"},
    };
    return seeds;
}

}  // namespace librarycheck
