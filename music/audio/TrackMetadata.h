#pragma once

#include "music/audio/SharedText.h"

namespace Music {

// What a source or a file says about one track.
struct TrackMetadata {
    // Long texts are shared by the copies: every entry that names a track
    // holds its metadata.
    SharedText title;
    // Several artists are joined with ";".
    SharedText artist;
    SharedText album;
    // Length in whole seconds; 0 when no length is available.
    int duration = 0;

    // All four fields equal; strings compare byte for byte.
    bool operator==(const TrackMetadata& other) const;
    bool operator!=(const TrackMetadata& other) const { return !(*this == other); }

    // Takes the other's texts where they are not empty, and always its duration.
    void updateFrom(const TrackMetadata& other);
};

}  // namespace Music
