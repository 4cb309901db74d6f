#pragma once

#include "music/library/LocalTrackInfo.h"
#include "music/library/Track.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Music {

class TrackReader;

// A track backed by a local audio file and the reader of that file.
class LocalTrack : public Track {
public:
    enum State : int {
        Ok = 0,
        // Not read yet: no reader is attached.
        NoReader = 1,
        // No path, or the file cannot be read at all.
        Missing = 2,
        // The reader failed for another reason (an unsupported format).
        Failed = 3,
        // Protected or unsupported content.
        Unsupported = 4,
    };

    class Builder;

    // The content key.
    const std::string& key() const override { return contentKey; }
    int64_t sizeInBytes() const override { return size; }
    bool isInvalid() const override { return state != Ok; }

    // Reader of the audio file; may be empty.
    std::shared_ptr<TrackReader> reader;
    // The reader's content key (MD5 of the file); "" without a usable reader.
    std::string contentKey;
    // The reader's expected SBC size; 0 without a usable reader.
    int64_t size = 0;
    int state = Missing;
};

class LocalTrack::Builder : public Track::Builder {
public:
    std::shared_ptr<LocalTrack> track();
    std::shared_ptr<const LocalTrack> current();
    std::shared_ptr<LocalTrack> release();

    // Takes the entry's metadata, path and source id.
    void setInfo(const LocalTrackInfo& info);

    // Derives state, content key and size from the reader, then hands the
    // track out.
    std::shared_ptr<const LocalTrack> build();

protected:
    std::shared_ptr<Track> create() override;
};

}  // namespace Music
