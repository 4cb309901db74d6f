#pragma once

#include "music/sync/tasks/CompoundSyncTask.h"

#include <memory>
#include <vector>

namespace Music {

class MergedTrack;

// The work of one track of a playlist: its deletes, its upload and the
// intermediate save after them.
class SyncTrackTask : public CompoundSyncTask {
public:
    // Empty for an empty track.
    static std::shared_ptr<SyncTrackTask> create(std::shared_ptr<const MergedTrack> track,
                                                 const std::vector<MV::CompoundTask::Entry>& entries);

    const std::shared_ptr<const MergedTrack>& track() const { return track_; }

private:
    SyncTrackTask(std::shared_ptr<const MergedTrack> track, std::shared_ptr<InnerTask> inner);

    std::shared_ptr<const MergedTrack> track_;
};

}  // namespace Music
