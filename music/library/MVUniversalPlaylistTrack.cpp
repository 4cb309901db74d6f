/*
 * Gives plain values from one merged track. The constructor refuses an empty pointer, so the
 * accessors dereference it unchecked; texts and duration all pass through metadata(), which picks
 * the side to read.
 */
#include "music/library/MVUniversalPlaylistTrack.h"

#include <stdexcept>

MVUniversalPlaylistTrack::MVUniversalPlaylistTrack(const std::shared_ptr<Music::MergedTrack>& mergedTrack)
    : mergedTrack_(mergedTrack) {
    if (!mergedTrack_)
        throw std::runtime_error("MergedTrack is null");
    key_ = mergedTrack_->id.text;
}

const Music::TrackMetadata& MVUniversalPlaylistTrack::metadata() const {
    if (mergedTrack_->local)
        return mergedTrack_->local->metadata;
    // A merged track needs at least one side: without a local track, remote is dereferenced
    // unchecked.
    return mergedTrack_->remote->metadata;
}

std::string MVUniversalPlaylistTrack::title() const {
    return metadata().title;
}

std::string MVUniversalPlaylistTrack::artist() const {
    return metadata().artist;
}

std::string MVUniversalPlaylistTrack::album() const {
    return metadata().album;
}

int MVUniversalPlaylistTrack::duration() const {
    return metadata().duration;
}

std::string MVUniversalPlaylistTrack::filePath() const {
    return mergedTrack_->local ? mergedTrack_->local->path.str() : std::string();
}
