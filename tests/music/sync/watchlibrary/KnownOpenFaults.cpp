#include "tests/music/sync/watchlibrary/LibraryCheck.h"

namespace librarycheck {

// The faults of the library that the randomized check still finds. Each
// entry names the invariant, the phase and the trait of the cases that break
// it, and a line on its cause. Remove an entry once its fault is fixed: the
// check then fails on any case that still breaks it.
const std::vector<KnownOpenFault>& knownOpenFaults() {
    static const std::vector<KnownOpenFault> faults = {
        {"deleted what it could not read", "", "fault: the playlist file left out PROPFIND",
         "the unreadable folder's listing leaves out its playlist file and the file's own request answers 404 "
         "(both faults): where the process has no word of the file, the two answers are taken for the truth "
         "and the folder is deleted as one without a playlist"},
        {"deleted playlist", "", "locked playlist file read empty",
         "a playlist file whose every write the watch refused, listing a file the watch lacks, is served as a "
         "playlist without a track while every other playlist file is too: the others are held back as in "
         "question, this one is taken with its audio files as a playlist that lists no file (seeds 95, 230, "
         "264, 287, 377)"},
    };
    return faults;
}

// Single cases the check still finds whose cause is not yet known well
// enough for a class of their own, or whose class is open and found only
// by the long runs (MOVARO_LIBRARY_SEED=1000001 MOVARO_LIBRARY_CASES=4000,
// MOVARO_LIBRARY_SEED=2000001 MOVARO_LIBRARY_CASES=4000,
// MOVARO_LIBRARY_SEED=3000001 MOVARO_LIBRARY_CASES=1500,
// MOVARO_LIBRARY_SEED=4000001 MOVARO_LIBRARY_CASES=1500,
// MOVARO_LIBRARY_SEED=5000001 MOVARO_LIBRARY_CASES=2500,
// MOVARO_LIBRARY_SEED=7000001 MOVARO_LIBRARY_CASES=1500 and
// MOVARO_LIBRARY_SEED=8000001 MOVARO_LIBRARY_CASES=1500; with the world of
// each case, MOVARO_LIBRARY_SEED=1000001, 1500001, 2000001, 5000001,
// 5500001 and 6000001, MOVARO_LIBRARY_CASES=1500 each; with misread readings
// and third copies, MOVARO_LIBRARY_SEED=9700001 and 9800001,
// MOVARO_LIBRARY_CASES=1000 each, MOVARO_LIBRARY_SEED=9810001,
// MOVARO_LIBRARY_CASES=1500, MOVARO_LIBRARY_SEED=9900001 and 9950001,
// MOVARO_LIBRARY_CASES=1000 each); remove an entry and
// run its seed alone to see whether it still fails.
const std::vector<KnownOpenSeed>& knownOpenSeeds() {
    static const std::vector<KnownOpenSeed> seeds = {
        {1001059, "second run on a store that folds case, f1 refused for good, f2's last listing refused, the "
                  "record emptied: the posted reservation is one audio file (16 B) short of the watch; which "
                  "folder's room goes uncounted is not yet found"},
        {1003503, "a copy's removal stopped at a kept track; the next run reads the playlist file, which still "
                  "names a track that removal took, whose own request then fails (409): the folder is left "
                  "unread and counted by its playlist, the gone track's 16 B included, which the check, "
                  "excusing only deletes in doubt, takes for a reservation above the watch"},
        {2003124, "f6's playlist file stays unread at three readings in a row (left out of its listing while "
                  "its own request answers, then GET 409, then GET 403): the library then holds back only the "
                  "playlists known to be in it, knows none, and sends List 6 into f6n, while the check bounds "
                  "only folders whose listings failed"},
        {4001205, "a run on a watch whose f1 100% answers 404 for good, an upload into f2 café stored while "
                  "answered 403 and f3 mix's playlist file served reshaped: the posted reservation is 5 B short "
                  "of the watch; which file goes uncounted is not yet found"},
        {8000500, "as 2003124: f1's playlist file stays unread at three readings in a row (left out of its "
                  "listing while its own request answers, then a 409 listing, then GET 409), and List 1 is "
                  "sent into f1n"},
        {9700073, "a playlist the user adds, its audio recorded as sent: the reading writes its playlist file, the "
                  "watch stores the document without its first track and answers 500; read back, the copy is not "
                  "what was sent and is not taken, and the folder is deleted whole, the file the failed write left "
                  "and the recorded audio with it (sent again in the same run)"},
        {9700258, "as 8000500: f3's listing refused at the reading and the run, its playlist file served in a form "
                  "no version reads at the second run, and the master the run wrote stored without its first "
                  "entry while answered 500: List 3 is sent into f3n"},
        {9800083, "a reading misread as playlists without a track, f3's playlist file locked (the known class of "
                  "the locked file read empty): another computer's f1, read empty too, is deleted with it"},
        {9800170, "as 9800083: beside the locked f3, f1 (a playlist of an identity without a device), read "
                  "empty, is deleted"},
        {9800676, "two copies of List 1 in f1%20 and f2 100%, the master served in a form no version reads at the "
                  "reading, f1%20's listing and file refused in the run: the healthy run reads f1%20's playlist "
                  "file with 200 and still counts it as not read; found by the generator before it drew misread "
                  "readings and third copies too; cause not yet found"},
        {9810575, "a playlist without a track whose folder keeps a stray file after its delete was refused (403): "
                  "the folder's note names the playlist and counts the stray among its files, so every later "
                  "reading takes the empty body for a misread while the stray is listed, holds the playlist "
                  "back and counts it as not read, and no reading ends that"},
        {9811234, "as 9810575: the stray's delete refused with 409, and with no master at the start the healthy "
                  "run ends SUCCESS with a master that does not name the held playlist"},
        {9900076, "a reading misread as playlists without a track after the notes were emptied: with no note of "
                  "any folder no empty body is in question, and another computer's f2 is deleted"},
        {9900354, "as 9800083: a misread second run after the notes were cut, f1 locked: this computer's second "
                  "copy of List 1 in f2, read empty, is deleted, and List 1 is sent again into f1"},
        {9900444, "as 9800083: beside the locked f8 read empty, f6 (a playlist without an identity), read empty "
                  "too, is deleted"},
        {9950874, "as 9900444: beside the locked f4 read empty, f2 (a playlist without an identity), read empty "
                  "too, is deleted"},
        {9900372, "the master's write answered 500 after the watch stored a third copy of it, twice, after the "
                  "all-tracks file's write was refused: the healthy run ends SUCCESS with an all-tracks file that "
                  "lacks a track of f2%20"},
        {9900572, "as 9700073: f2's rewrite without its missing track answered 500 after the watch stored the "
                  "document without its first track: that copy is not taken, the folder counts as holding no "
                  "playlist, and its remaining track is asked to go (refused here, so the check sees the file "
                  "listing less)"},
        {9600129, "f1's listing answers 404 at every reading, the notes are lost and the master is missing: "
                  "the second run posts 16 B while the watch holds 38 B, f1's loose file and subfolder among "
                  "them; which rule leaves f1's room out is not yet found"},
    };
    return seeds;
}

}  // namespace librarycheck
