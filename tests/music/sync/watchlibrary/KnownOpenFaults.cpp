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
// by the long runs (MOVARO_LIBRARY_SEED=1000001 MOVARO_LIBRARY_CASES=36000,
// MOVARO_LIBRARY_SEED=2000001 MOVARO_LIBRARY_CASES=12000,
// MOVARO_LIBRARY_SEED=3000001 MOVARO_LIBRARY_CASES=4000 and
// MOVARO_LIBRARY_SEED=6000001 MOVARO_LIBRARY_CASES=18000); remove an
// entry and run its seed alone to see whether it still fails.
const std::vector<KnownOpenSeed>& knownOpenSeeds() {
    static const std::vector<KnownOpenSeed> seeds = {
        {3000180, "a whole file is sent again by the healthy run, beside a duplicate the master names under a second "
                  "spelling and a first listing that left a child out (not yet classed)"},
        {3001103, "the reading deletes a playlist, beside a duplicate whose delete the watch carried out but refused "
                  "and ghost entries in the listings (not yet classed)"},
        {3002373, "a whole file is sent again by the healthy run (not yet classed)"},
        {3003744, "the run's root listing leaves f2 out and f2's listing answers 404, so the run sends k21 again; "
                  "the watch answers that PUT with 507, and the removal of the refused upload's partial file "
                  "deletes k21, which f2's whole playlist lists"},
        {6013926, "the run's reading takes a watch whose root and master both answer 404 for one without a "
                  "library; the check then sends the playlist into the folder the watch holds it in, where the sync "
                  "makes a new folder, and writes over a playlist file nobody read, so the read-back deletes what the "
                  "old file listed. Sent into a new folder (seeds 6000834 and 6014462 of that model), the read-back's "
                  "merge drops the old copy for the new one, which the check does not count as a proven duplicate"},
        {6017199, "as 6013926: a playlist file written over after a reading that took the watch for empty"},
    };
    return seeds;
}

}  // namespace librarycheck
