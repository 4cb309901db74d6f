#include "tests/music/sync/watchlibrary/LibraryCheck.h"

namespace librarycheck {

// The faults of the library that the randomized check still finds. Each
// entry names the invariant, the phase and the trait of the cases that break
// it, and a line on its cause. Remove an entry once its fault is fixed: the
// check then fails on any case that still breaks it.
const std::vector<KnownOpenFault>& knownOpenFaults() {
    static const std::vector<KnownOpenFault> faults = {
        {"deleted playlist", "", "no listed file beside recorded uploads",
         "a playlist file listing no file on the watch is deleted with the whole uploads the record names in its "
         "folder"},
        {"dropped the named copy", "", "no listed file beside recorded uploads",
         "a playlist file listing no file on the watch is deleted with the whole uploads the record names in its "
         "folder"},
        {"sent twice", "healthy run", "no listed file beside recorded uploads",
         "a playlist file listing no file on the watch is deleted with the whole uploads the record names in its "
         "folder"},
        {"sent twice", "healthy run", "copy with recorded uploads",
         "of two copies of a playlist, the uploads the record names in one copy's folder are let go as those of a "
         "playlist held elsewhere, and that copy is kept without them"},
        {"sent twice", "healthy run", "fault: root listing failed",
         "a root listing that failed has the record forget the uploads of every folder"},
        {"deleted listed file", "", "fault: root listing failed",
         "a root listing that failed leaves no folder unread: a chosen playlist is sent again, and its own file "
         "then lists less than its folder holds"},
        {"sent twice", "healthy run", "fault: playlist file not served",
         "a listed playlist file the watch does not serve (404, 403, 5xx) has the record forget the uploads of "
         "its folder"},
        {"false success", "run", "chosen without tracks",
         "a chosen playlist without tracks has its file written, then deleted as empty; when the watch refuses the "
         "delete, the file stays unnamed while the read-back no longer counts it, and the verdict passes the run"},
        {"reservation", "run", "delete carried out but refused",
         "a file the watch deleted while it answered the DELETE with a failure is counted as held outside any "
         "playlist until the next reading: the run succeeds and reserves its bytes too"},
    };
    return faults;
}

// Single cases the check still finds whose cause is not yet known well
// enough for a class of their own. Those from 1000001 on come from a long
// run (MOVARO_LIBRARY_SEED=1000001 MOVARO_LIBRARY_CASES=36000); remove an
// entry and run its seed alone to see whether it still fails.
const std::vector<KnownOpenSeed>& knownOpenSeeds() {
    static const std::vector<KnownOpenSeed> seeds = {
        {350, "the reading deletes a whole upload the record names in a playlist's folder beside the tracks its "
              "file lists, instead of listing it"},
        {1409, "the reading deletes a whole upload the record names in a playlist's folder beside the tracks its "
               "file lists, instead of listing it"},
        {1000996, "the reading deletes a whole upload the record names in a playlist's folder beside the tracks its "
                  "file lists, instead of listing it"},
        {1003019, "the reading deletes a whole upload the record names in a playlist's folder beside the tracks its "
                  "file lists, instead of listing it"},
        {1025475, "the reading deletes a whole upload the record names in a playlist's folder beside the tracks its "
                  "file lists, instead of listing it"},
        {1000240, "the reading deletes a whole upload the record names in a playlist's folder beside the tracks its "
                  "file lists, instead of listing it"},
        {1001524, "the reading deletes a whole upload the record names in a playlist's folder beside the tracks its "
                  "file lists, instead of listing it"},
        {1003303, "the reading deletes a whole upload the record names in a playlist's folder beside the tracks its "
                  "file lists, instead of listing it"},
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
