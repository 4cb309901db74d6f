#pragma once

#include "music/library/LocalTrack.h"
#include "music/library/PlaylistWithContent.h"

#include <cstdint>
#include <memory>

namespace Music {

using LocalTrackPtr = std::shared_ptr<const LocalTrack>;

// A playlist of local audio files.
class LocalPlaylist : public PlaylistWithContent<LocalTrackPtr> {
public:
    class Builder;

    // Sum of the sizes of the valid tracks; tracks with the same key count once.
    int64_t sizeInBytes() const override;

    // No track is waiting for its reader (NoReader); true without tracks.
    bool complete = false;
};

// Typical use: set the description through playlist(), call content()->addItem
// (item key, track) once per entry in order, then build().
class LocalPlaylist::Builder : public PlaylistWithContent<LocalTrackPtr>::Builder {
public:
    std::shared_ptr<LocalPlaylist> playlist();
    std::shared_ptr<const LocalPlaylist> current();

    // Sets complete and the totals, hands the playlist out and starts over.
    std::shared_ptr<const LocalPlaylist> build();

protected:
    std::shared_ptr<Playlist> create() override;
};

}  // namespace Music
