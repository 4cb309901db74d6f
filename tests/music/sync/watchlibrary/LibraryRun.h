#pragma once

#include "tests/music/sync/watchlibrary/PostedReservation.h"
#include "tests/music/sync/watchlibrary/RandomLibrary.h"

#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "webdav/Client.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace librarycheck {

// How a run of the user's choice ended.
struct RunOutcome {
    bool success = false;
    std::string why;  // why it did not succeed
    // A reading of the run left a folder unread.
    bool leftUnread = false;
    // The reading back after the run went through.
    bool readBack = false;
    // A lost link ended the run, and the library still took itself for
    // whole.
    bool wholeAfterCut = false;
    // The identity each folder's tracks were sent for.
    std::map<std::string, std::string> sentFor;
    // The reservation the web API holds after the run's post, and whether
    // the post kept a higher one.
    uint64_t reservation = 0;
    bool reservationNeverLower = false;
};

// Whether a path is on the watch.
using PathExists = std::function<bool(const std::string& path)>;

// One run of the choice: the reading, the choice carried out as a sync
// does, and the reading back that the sync does after it (a flush of what
// is left, then a reading). The reservation is posted after each operation.
RunOutcome runChoice(const LibraryCase& library, Music::PersonalMusicCache& cache, WebDav::Client& client,
                     const PathExists& exists, Music::UploadRecord* record, PostedReservation& reservation);

}  // namespace librarycheck
