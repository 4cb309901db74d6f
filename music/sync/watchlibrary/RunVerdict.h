#pragma once

#include "music/library/LocalPlaylist.h"
#include "music/sync/watchlibrary/LibraryReadBack.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Music {

// Decides how a sync run ends from the watch's library as read back after it,
// against what the user chose. It is the only judge of a run that read the
// library back: a run succeeds exactly when
// - the reading went through and read every folder;
// - every chosen playlist is on the watch whole, in line with its local copy
//   and named by the master playlist (a chosen playlist with nothing that
//   could be sent need not be there);
// - no unchosen playlist is left, nor one that lists no file;
// - every playlist file lists only files the watch holds, the master playlist
//   names exactly the playlist files, the all-tracks playlist lists exactly
//   their tracks, and the reservation of room was made from this reading.
// Files held outside any playlist never fail a run: their bytes are
// reserved, and the next reading tries their deletes again. A file whose
// delete the watch answered with a failure, and that no listing since showed
// gone or still there, does: whether its room is taken is not known.
//
// What went wrong on the way (what stopped the run early, the errors its
// operations ended with, the watch's first refusal) only chooses the error a
// failed run reports, never whether it failed.
//
// Usage, after any run or reading (a randomized check of the library calls it
// after every run):
//   RunVerdict::Choice choice{chosenLocalPlaylists, unchosenIdentities};
//   std::optional<int> error = RunVerdict::decide(cache->readBack(), choice, causes);
//   // none: SUCCESS; else a SyncError code.
//   std::vector<std::string> why = RunVerdict::shortfalls(cache->readBack(), choice);
class RunVerdict {
public:
    struct Choice {
        // The local playlists the user wants on the watch.
        std::vector<std::shared_ptr<const LocalPlaylist>> chosen;
        // The identities of the playlists the user wants off it; one also
        // chosen counts only as unchosen.
        std::set<std::string> unchosen;
    };

    struct Causes {
        // The error that ended the run's operations early.
        std::optional<int> stop;
        // The errors the run's operations ended with.
        std::vector<int> operationErrors;
        // Whether the reservation of room was made from the reading.
        bool reserved = true;
    };

    // None when the run succeeded; else its SyncError code: a communication
    // failure when a transfer was cut (the screens try again), out of space
    // when the watch or the web API had no room, otherwise a run that left
    // playlists short.
    static std::optional<int> decide(const LibraryReadBack& library, const Choice& choice, const Causes& causes);

    // What keeps the library from the choice, one line each, for the log and
    // for checks; empty when nothing does.
    static std::vector<std::string> shortfalls(const LibraryReadBack& library, const Choice& choice,
                                               bool reserved = true);

private:
    static int failureFrom(const LibraryReadBack& library, const Causes& causes);
};

}  // namespace Music
