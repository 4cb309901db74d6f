#pragma once

#include "music/audio/TrackMetadata.h"
#include "music/library/LocalPlaylist.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Music {

class TrackReader;

// The tracks a playlists manager's loads have built, found by file path, so
// that a file that many playlists hold is one track object wherever their
// entries say the same of it and it has the same reader: a large library
// holds each file in several playlists, and a built track never changes.
// The table holds its tracks weakly; a track lives as long as a playlist
// holds it. Its functions may be called from any thread.
class LocalTrackTable {
public:
    // The live track of the path with this source id, metadata and reader;
    // empty when there is none.
    LocalTrackPtr find(const std::string& path, const std::string& trackId, const TrackMetadata& metadata,
                       const std::shared_ptr<TrackReader>& reader);
    // The track becomes the one find() gives for its path.
    void remember(const LocalTrackPtr& track);

private:
    using Entries = std::unordered_multimap<std::size_t, std::weak_ptr<const LocalTrack>>;

    // Drops the entries of tracks no playlist holds any more.
    void sweep();

    std::mutex mutex_;
    // By the hash of the path: only the track itself holds the long text.
    Entries tracks_;
    // A track made with make_shared keeps its memory while an entry watches
    // it, so the entries of dead tracks are dropped whenever the table has
    // doubled since the last sweep.
    static constexpr std::size_t kFirstSweep = 1024;
    std::size_t sweepAt_ = kFirstSweep;
};

}  // namespace Music
