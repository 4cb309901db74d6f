#pragma once

#include "tests/music/sync/watchlibrary/LibraryAudit.h"
#include "tests/peers/InMemoryWatch.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// The check of the reservation a run posts, weighed by what the library
// could know of the room the watch's files take.
namespace librarycheck {

// The audio files the requests had the watch store while it answered their
// upload with a failure or not at all, that no listing of their folder
// showed after (nor an upload of the file the watch then took), spelt
// lowered on a watch that folds case. The library cannot tell such a file
// from one an honest watch refused, and counts it nowhere until a listing
// shows it.
std::set<std::string> storedUnseen(const std::vector<testpeers::InMemoryWatch::LoggedRequest>& requests,
                                   bool foldCase);

// The root listings of the phase (the requests from the one at from), by
// their place in it, that answered 404 while the root was there and that
// the library took for the answer of a watch without a library: the root's
// answer before (a cut-off one aside) was a 404 too, or none listed it
// before and the record named no file on the watch, and the reading went
// on past its master. A reading that fails ends its run, so one that went
// through is followed by the run's next request, or is the run's last
// reading and lastWentThrough says so. The library then lets go of what it
// knew of the watch's folders.
std::set<size_t> rootsTakenForEmpty(const std::vector<testpeers::InMemoryWatch::LoggedRequest>& requests,
                                    size_t from, bool lastWentThrough, bool recordedNothing);

// The audio files, by path with their bytes, whose DELETE the watch
// carried out but answered with a failure, in the phase or in an earlier
// one (carried), that nothing since settled: no listing of their folder,
// no upload the watch stored there again and no delete it answered with
// success; spelt lowered on a watch that folds case. A listing the file's
// own request failed after, which the library asks where the listing
// leaves the file out, does not settle it. The library keeps such
// a file counted, and in the note of its folder, until a listing settles
// it: a later phase that cannot list the folder counts it by that note.
std::map<std::string, uint64_t> deletedUnsettled(std::map<std::string, uint64_t> carried, const PhaseRecord& phase,
                                                 bool foldCase);

// The children a listing left out of its folder while the library had no
// other word of them (a folder of the phase's misListed, and no playlist
// file read whole after the listing names the child, or the child's own
// request answered with a failure), beside those carried from earlier
// phases, that no later listing of their folder showed (of a subfolder of a
// playlist folder, none but its own: the library counts no subfolder by the
// listing that shows it); spelt lowered on a watch that folds case. What
// such a listing showed is what the library notes of the folder, and the
// notes outlast the phase and the connection: a later phase that cannot
// list the folder counts it by that note. A root taken for empty (the phase's
// rootsTakenForEmpty) leaves out every file its folders held: the
// reservation the library then posts holds none of them, and of a folder no
// listing of its own shows since, the library knows nothing.
std::set<std::string> leftOutUnseen(std::set<std::string> carried, const PhaseRecord& phase, bool foldCase);

// The reservation a run posted after reading back is at least what the
// watch holds, but the files a listing left out unknowably (in the phase,
// or in an earlier one and not shown since) and those stored unseen (the library may count them or not), and at most that, the files
// listed but not there (ghosts) and those whose delete the watch carried out
// but answered with a failure (there when the phase began or stored by it
// before the delete, each once, and those an earlier phase's delete left
// unsettled), unless it kept a higher figure while a folder was unread
// (exact false).
void checkPostedReservation(uint64_t posted, bool exact, const PhaseRecord& phase, uint64_t ghostBytes,
                            bool foldCase, std::vector<Violation>& found);

}  // namespace librarycheck
