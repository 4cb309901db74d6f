#pragma once

#include "music/library/PlaylistItemId.h"

#include <memory>

namespace Music {

// One entry of a playlist; T is LocalTrack or RemoteTrack.
template <class T>
struct PlaylistItem {
    PlaylistItemId id;
    // May be empty: a watch entry whose file is not on the watch.
    std::shared_ptr<const T> track;
};

}  // namespace Music
