#pragma once

#include "tests/music/sync/watchlibrary/AlphaBetaWatch.h"

namespace unreadlibrary {

// The tests of a folder the reading cannot read, on the watch that holds
// Alpha and Beta.
class UnreadFolderTest : public AlphaBetaWatchTest {};

}  // namespace unreadlibrary
