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
// enough for a class of their own. Those from 1000001 on come from a long
// run (MOVARO_LIBRARY_SEED=1000001 MOVARO_LIBRARY_CASES=36000); remove an
// entry and run its seed alone to see whether it still fails.
const std::vector<KnownOpenSeed>& knownOpenSeeds() {
    static const std::vector<KnownOpenSeed> seeds = {
        {1005619, "a whole file is sent again by the healthy run (not yet classed)"},
        {1008084, "a whole file is sent again by the healthy run (not yet classed)"},
        {1029804, "a whole file is sent again by the healthy run (not yet classed)"},
        {1022852, "a whole file is sent again by the healthy run (not yet classed)"},
        {1023443, "a whole file is sent again by the healthy run (not yet classed)"},
        {1031173, "a whole file is sent again by the healthy run (not yet classed)"},
        {1031578, "a whole file is sent again by the healthy run (not yet classed)"},
        {1032486, "a whole file is sent again by the healthy run (not yet classed)"},
    };
    return seeds;
}

}  // namespace librarycheck
