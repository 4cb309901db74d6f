#pragma once

#include "tests/music/sync/watchlibrary/LibraryAudit.h"

#include <set>
#include <string>
#include <vector>

namespace librarycheck {

// No folder is left without its playlist file while it holds a file whose
// delete was refused: the playlist file goes last, once everything else has.
void checkNoHalfFolder(const PhaseRecord& phase, std::vector<Violation>& found);
// A removal goes on past a file the watch refuses to delete: every other
// file and folder the unticked playlist's folder held is asked to go in
// the same run, so that a file held for good holds back only itself. A
// link lost after the refusal ends the run's work and excuses what it did
// not reach.
void checkEveryFileTried(const LibraryCase& library, const PhaseRecord& phase, std::vector<Violation>& found);
// Nothing of a folder whose playlist file no version reads is deleted: a
// body the program cannot read is no reason to delete.
void checkUnreadableKept(const PhaseRecord& phase, std::vector<Violation>& found);
// No playlist file is written over with fewer of the tracks the watch held
// whole than it listed: those of the user's playlist for a chosen copy,
// all of them for any other but an unticked one. A folder whose listing
// left a child out is excused.
void checkNothingShrunk(const LibraryCase& library, const PhaseRecord& phase, std::vector<Violation>& found);
// Adds the audio files of the tree that no playlist file lists.
void unlistedByAnyPlaylist(const Tree& tree, std::set<std::string>& files);
// A run that did not succeed while a fault lasts for good: only the folder
// the fault concerns (or the one no version reads) may fall short; every
// chosen playlist is whole and named all the same.
void checkNotHeldBackForGood(const LibraryCase& library, const Tree& after, const std::string& why,
                             std::vector<Violation>& found);

}  // namespace librarycheck
