#pragma once

#include "music/audio/SharedText.h"
#include "music/audio/TrackMetadata.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Music {

// A track of a playlist, local or on the watch. Tracks are made by their
// builders and shared as shared pointers to const: once built, they never
// change.
class Track {
public:
    class Builder;

    virtual ~Track() = default;

    // The string that identifies the audio content.
    virtual const std::string& key() const = 0;
    // Bytes of SBC data the track needs on the watch.
    virtual int64_t sizeInBytes() const = 0;
    // The track cannot take part in a transfer.
    virtual bool isInvalid() const = 0;

    // The long texts of the metadata and the path are shared with the entry
    // the track was built from: each entry of a playlist that names a file
    // holds a track of its own.
    TrackMetadata metadata;
    // Local track: full path of the audio file; remote track: the file's path
    // on the watch.
    SharedText path;
    // Local track: the source's id of its entry; remote track: the content key
    // stored with the watch's playlist, shared by the tracks of the entries
    // that one upload is the track of.
    SharedText trackId;

protected:
    Track() = default;
    Track(const Track&) = default;
    Track& operator=(const Track&) = default;
};

// Holds one track under construction; create() makes the concrete class.
class Track::Builder {
public:
    Builder() = default;
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    virtual ~Builder() = default;

    // The track under construction, made on first use.
    std::shared_ptr<Track> track();
    std::shared_ptr<const Track> current();
    // Hands the track out; the builder starts over afterwards.
    std::shared_ptr<Track> release();

protected:
    virtual std::shared_ptr<Track> create() = 0;

private:
    std::shared_ptr<Track> track_;
};

}  // namespace Music
