#pragma once

#include "music/audio/SharedText.h"
#include "music/library/Track.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Music {

// A track stored on the watch. trackId holds the content key that the sync
// stored with the watch's playlist.
class RemoteTrack : public Track {
public:
    enum State : int {
        // The track's file is in the watch's listing.
        Present = 0,
        Missing = 2,
    };

    class Builder;

    const std::string& key() const override { return trackId; }
    int64_t sizeInBytes() const override { return size; }
    bool isInvalid() const override { return state != Present; }

    // Length of the track's file as the watch lists it; 0 when not listed.
    int64_t size = 0;
    int state = Missing;
};

class RemoteTrack::Builder : public Track::Builder {
public:
    Builder() = default;
    // Starts a track with the other's title, artist, album and duration only.
    explicit Builder(const Track& other);

    std::shared_ptr<RemoteTrack> track();
    std::shared_ptr<const RemoteTrack> current();
    std::shared_ptr<RemoteTrack> release();

    // The track shares a long key or path with whoever gave it: the tracks
    // of the entries that one upload is the track of hold its texts once.
    void setKey(const SharedText& key);
    // The file is on the watch only when it was found there under a real
    // path (neither empty nor the root).
    void setPath(const SharedText& path, bool present);
    void setSize(int64_t bytes);

    // Hands the finished track out and starts over.
    std::shared_ptr<const RemoteTrack> build();

protected:
    std::shared_ptr<Track> create() override;
};

}  // namespace Music
