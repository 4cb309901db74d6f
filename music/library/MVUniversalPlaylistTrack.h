#pragma once

#include "music/library/MergedTrack.h"

#include <memory>
#include <string>

// The music window's view of one merged track.
class MVUniversalPlaylistTrack {
public:
    // Throws std::runtime_error("MergedTrack is null") for an empty track.
    explicit MVUniversalPlaylistTrack(const std::shared_ptr<Music::MergedTrack>& mergedTrack);

    // From the local track, or the remote one when there is no local track.
    std::string title() const;
    std::string artist() const;
    std::string album() const;
    int duration() const;
    // The local file; "" without a local track.
    std::string filePath() const;
    // The merged track's item id text.
    std::string key() const { return key_; }
    std::shared_ptr<Music::MergedTrack> mergedTrack() const { return mergedTrack_; }

private:
    const Music::TrackMetadata& metadata() const;

    std::shared_ptr<Music::MergedTrack> mergedTrack_;
    std::string key_;
};
