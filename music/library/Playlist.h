#pragma once

#include "music/library/PlaylistDescription.h"

#include <cstdint>
#include <memory>

namespace Music {

// A playlist, local or on the watch. Playlists are made by their builders and
// shared as shared pointers to const: once built, they never change.
class Playlist {
public:
    class Builder;

    virtual ~Playlist() = default;

    // Whole seconds.
    virtual int duration() const = 0;
    virtual int64_t sizeInBytes() const = 0;

    PlaylistDescription description;
    // duration() and sizeInBytes() as computed when the playlist was built, so
    // that readers need not walk the tracks.
    int totalDuration = 0;
    int64_t totalSizeInBytes = 0;

protected:
    Playlist() = default;
    Playlist(const Playlist&) = default;
    Playlist& operator=(const Playlist&) = default;
};

// Holds one playlist under construction; create() makes the concrete class.
class Playlist::Builder {
public:
    Builder() = default;
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    virtual ~Builder() = default;

    // The playlist under construction, made on first use.
    std::shared_ptr<Playlist> playlist();
    std::shared_ptr<const Playlist> current();
    // Copies the other playlist's description; nothing when it is empty.
    void copyDescriptionFrom(const std::shared_ptr<const Playlist>& other);

protected:
    virtual std::shared_ptr<Playlist> create() = 0;

    // Stores the totals, hands the playlist out and starts over.
    std::shared_ptr<Playlist> finish();

private:
    std::shared_ptr<Playlist> playlist_;
};

}  // namespace Music
