#pragma once

#include "tests/music/sync/watchlibrary/LibraryAudit.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

// The checks of what a phase's readings asked and were answered: what a
// reading may not take for read, and what it must then leave alone.
namespace librarycheck {

// A master playlist the root lists (its listing did not answer 404 at every
// try) that answers 404, or with a body cut short, none, or an older copy
// (a 200 shorter than the listing says), is unread: the reading fails
// before it writes or deletes anything, as what the master names decides
// which copy of a playlist stays.
void checkUnreadMaster(const PhaseRecord& reading, const std::vector<std::string>& answered,
                       std::vector<Violation>& found);

// A playlist file whose fetch was answered with a fault (a failure, no
// answer, half its bytes) was not read: nothing in its folder is deleted, as
// the file may list anything there, until a fetch of it is answered whole or
// a listing of the folder, which may no longer show it, is taken again. A
// run whose last fetch of a playlist file the watch still holds met a fault
// did not read its library back whole: it is no success.
void checkUnreadPlaylistFiles(const PhaseRecord& phase, const std::set<size_t>& faulted, bool success,
                              std::vector<Violation>& found);

// A root listing that failed (any answer but a listing, 404 included while
// the master playlist answers) is a reading that failed: it writes and
// deletes nothing, and the library does not pass for read, which would have
// a run send every playlist again.
void checkFailedRoot(const PhaseRecord& reading, bool readFailed, std::vector<Violation>& found);

// A root listing answered 404 after one of the same phase listed the root,
// which nothing of the program deletes, contradicts that listing: a reading
// that meets it fails, and a run whose last root listing it was is no
// success, whatever the master answered. The question whether the root is
// there, which a write asks before it makes a missing folder, is no reading.
void checkContradictedRoot(const PhaseRecord& phase, bool success, std::vector<Violation>& found);

// Fills the phase's failedListings and firstListed from the watch's log: a
// reading begins at a listing of the root.
void listingsOf(const std::vector<testpeers::InMemoryWatch::LoggedRequest>& requests, PhaseRecord& phase);

}  // namespace librarycheck
