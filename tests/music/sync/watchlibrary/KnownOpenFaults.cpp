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
    };
    return faults;
}

// Single cases the check still finds whose cause is not yet known well
// enough for a class of their own, or whose class is open and found only
// by the long runs (MOVARO_LIBRARY_SEED=1000001 MOVARO_LIBRARY_CASES=36000,
// and MOVARO_LIBRARY_SEED=2000001 MOVARO_LIBRARY_CASES=12000); remove an
// entry and run its seed alone to see whether it still fails.
const std::vector<KnownOpenSeed>& knownOpenSeeds() {
    static const char* const uploadBesideListed =
        "the reading deletes a whole upload the record names in a playlist's folder beside the tracks its file "
        "lists, instead of listing it";
    static const char* const refusedDuplicate =
        "a copy dropped as a duplicate whose playlist file the watch will not delete stays beside the kept one: "
        "the read-back keys both by their identity and counts one, so the run passes and reserves one copy";
    static const char* const refusedCopyNamed =
        "an unnamed copy dropped as a duplicate whose playlist file the watch will not delete goes back into the "
        "master, and the read-back then drops the copy the master named before";
    static const char* const refusedWrite =
        "an all-tracks write the watch carries out but answers with a failure (not yet classed): the run then "
        "removes a playlist and passes while the watch's all-tracks file still names that playlist's tracks";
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
        {1000240, uploadBesideListed},
        {1001524, uploadBesideListed},
        {1003303, uploadBesideListed},
        {1005619, uploadBesideListed},
        {1008084, uploadBesideListed},
        {1029804, uploadBesideListed},
        {1022852, uploadBesideListed},
        {1023443, uploadBesideListed},
        {1031173, uploadBesideListed},
        {1031578, uploadBesideListed},
        {1032486, uploadBesideListed},
        {1003103, refusedDuplicate},
        {2004349, refusedDuplicate},
        {2003512, refusedCopyNamed},
        {2001263, uploadBesideListed},
        {2002362, uploadBesideListed},
        {2002572, uploadBesideListed},
        {2003393, uploadBesideListed},
        {2006789, uploadBesideListed},
        {2008033, uploadBesideListed},
        {2009710, uploadBesideListed},
        {2010817, uploadBesideListed},
        {2008677, "a playlist file the watch holds after the run is not in the run's read-back, with other playlist "
                  "files unread or their writes refused on the way (not yet classed)"},
        {2010008, "a playlist file the watch holds after the run is not in the run's read-back, with other playlist "
                  "files unread or their writes refused on the way (not yet classed)"},
        {2010469, "a music root that answers 404 at the read-back leaves nothing reserved while the watch holds a "
                  "playlist's files (not yet classed)"},
        {2008711, refusedWrite},
        {2009146, uploadBesideListed},
        {2002961, uploadBesideListed},
        {2003558, uploadBesideListed},
        {2004434, uploadBesideListed},
        {2006468, uploadBesideListed},
        {2006737, uploadBesideListed},
        {2007164, uploadBesideListed},
    };
    return seeds;
}

}  // namespace librarycheck
