#pragma once

#include "music/audio/TrackMetadata.h"

#include <string>

namespace Music {

// One entry of a playlist as a source or the playlist database describes it.
struct LocalTrackInfo {
    TrackMetadata metadata;
    // Full path of the audio file.
    std::string path;
    // The source's own id of the entry (an iTunes persistent id, a WPL media
    // id); empty for M3U files, folders and database entries.
    std::string sourceId;

    // The key that names this entry in a local playlist: the source's id when
    // there is one, else the file's path.
    const std::string& itemKey() const { return sourceId.empty() ? path : sourceId; }
};

}  // namespace Music
