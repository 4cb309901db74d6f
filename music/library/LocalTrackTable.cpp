/*
 * Lets playlist loads reuse a live track instead of building the same file again. A load that gets
 * nothing from find() builds its track and passes it to remember(). Each call takes the mutex for
 * itself, so two threads can both miss one path; the later remember() then replaces the earlier
 * track. sweep() takes no lock and relies on remember() holding it.
 */
#include "music/library/LocalTrackTable.h"

#include "music/audio/TrackMetadata.h"

#include <algorithm>
#include <functional>

namespace Music {

LocalTrackPtr LocalTrackTable::find(const std::string& path, const std::string& trackId,
                                    const TrackMetadata& metadata, const std::shared_ptr<TrackReader>& reader) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto range = tracks_.equal_range(std::hash<std::string>()(path));
    for (auto entry = range.first; entry != range.second; ++entry) {
        LocalTrackPtr track = entry->second.lock();
        // Different paths can share a hash, so the path itself is compared. The first live match
        // decides, since remember() keeps at most one live entry per path.
        if (track && track->path == path)
            return track->trackId == trackId && track->reader == reader && track->metadata == metadata ? track
                                                                                                        : nullptr;
    }
    return nullptr;
}

void LocalTrackTable::remember(const LocalTrackPtr& track) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t hash = std::hash<std::string>()(track->path);
    const auto range = tracks_.equal_range(hash);
    auto vacant = tracks_.end();
    for (auto entry = range.first; entry != range.second; ++entry) {
        LocalTrackPtr known = entry->second.lock();
        if (known && known->path == track->path) {
            entry->second = track;
            return;
        }
        // A dead entry is only noted here: the path's live entry may still follow, and filling the
        // slot at once would list the path twice.
        if (!known && vacant == tracks_.end())
            vacant = entry;
    }
    if (vacant != tracks_.end()) {
        vacant->second = track;
        return;
    }
    tracks_.emplace(hash, track);
    if (tracks_.size() >= sweepAt_)
        sweep();
}

void LocalTrackTable::sweep() {
    for (auto entry = tracks_.begin(); entry != tracks_.end();) {
        if (entry->second.expired())
            entry = tracks_.erase(entry);
        else
            ++entry;
    }
    // With 700 live entries left the next sweep comes at 1400, with 100 at 1024.
    sweepAt_ = std::max<std::size_t>(kFirstSweep, 2 * tracks_.size());
}

}  // namespace Music
