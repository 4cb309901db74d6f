#pragma once

#include "music/audio/LocalTrackMetadataProvider.h"

#include <memory>

// Reads a local file's title, artist and album from its tags and its duration
// through a track reader: the one the caller passes, or one of its own.
class MVLocalTrackMetadataProvider : public Music::LocalTrackMetadataProvider {
public:
    static std::shared_ptr<MVLocalTrackMetadataProvider> create();

    // Absent for a path that names no existing file; otherwise present,
    // whatever the file's reader reports, with "" for texts that cannot be
    // read and 0 for a duration that cannot be read.
    std::optional<Music::TrackMetadata> loadMetadata(const std::string& path, const Music::TrackReader* reader) override;
};
