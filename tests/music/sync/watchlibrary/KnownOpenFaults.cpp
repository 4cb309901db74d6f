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
        {"deleted listed file", "", "unread folder",
         "a playlist in a folder that could not be read is written with only the tracks the run saw"},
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
    static const char* const masterInDoubt =
        "the master playlist answers 404 or a cut body while the root's listing shows it, and is taken for none: "
        "the copy it names is dropped for another, or a playlist the run removed stays named";
    static const char* const namedCopyUnread =
        "a copy the master names is unread in the run while an unnamed copy is read: the run sends to the unnamed "
        "one and names it, and the read-back drops the named one";
    static const char* const refusedDuplicate =
        "a copy dropped as a duplicate whose playlist file the watch will not delete stays beside the kept one: "
        "the read-back keys both by their identity and counts one, so the run passes and reserves one copy";
    static const char* const refusedCopyNamed =
        "an unnamed copy whose removal the watch refuses goes back into the master, and a later reading drops the "
        "copy the master named before";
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
        {1005619, uploadBesideListed},
        {1008084, uploadBesideListed},
        {1029804, uploadBesideListed},
        {1018887, masterInDoubt},
        {1010384, masterInDoubt},
        {1022852, uploadBesideListed},
        {1023443, uploadBesideListed},
        {1031173, uploadBesideListed},
        {1031578, uploadBesideListed},
        {1032486, uploadBesideListed},
        {2149, masterInDoubt},
        {1001473, masterInDoubt},
        {1002685, masterInDoubt},
        {1003826, masterInDoubt},
        {2003283, masterInDoubt},
        {2004126, masterInDoubt},
        {2007303, masterInDoubt},
        {1003044, namedCopyUnread},
        {1003529, namedCopyUnread},
        {1003103, refusedDuplicate},
        {2008701, refusedDuplicate},
        {2010896, refusedDuplicate},
        {2011939, refusedCopyNamed},
        {2008711, refusedWrite},
        {2008849, masterInDoubt},
        {2010064, masterInDoubt},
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
