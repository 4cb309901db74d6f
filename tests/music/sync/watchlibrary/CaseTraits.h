#pragma once

#include "tests/music/sync/watchlibrary/RandomLibrary.h"

#include <set>
#include <string>

namespace librarycheck {

// What makes the case what it is, to match the known faults: "fold case",
// "invalid identities", "unticked /personal/f2"... A trait ending in a
// folder belongs to that folder's playlist.
std::set<std::string> caseTraits(const LibraryCase& library);

}  // namespace librarycheck
