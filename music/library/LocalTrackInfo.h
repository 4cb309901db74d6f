#pragma once

#include "music/audio/SharedText.h"
#include "music/audio/TrackMetadata.h"

#include <string>

namespace Music {

// One entry of a playlist as a source or the playlist database describes it.
// Copies share the long texts of the metadata and the path: a source can name
// one file in thousands of entries.
struct LocalTrackInfo {
    TrackMetadata metadata;
    // Full path of the audio file.
    SharedText path;
    // The source's own id of the entry (an iTunes persistent id, a WPL media
    // id); empty for M3U files, folders and database entries.
    std::string sourceId;

    // The key that names this entry in a local playlist: the source's id when
    // there is one, else the file's path.
    const std::string& itemKey() const { return sourceId.empty() ? path.str() : sourceId; }
};

}  // namespace Music
