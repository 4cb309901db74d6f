/*
 * Ties a merged track to the compound task built from the caller's entries. A null track yields no
 * task, so a task made here has a track to hand out.
 */
#include "music/sync/tasks/SyncTrackTask.h"

#include "music/library/MergedTrack.h"

#include <utility>

namespace Music {

std::shared_ptr<SyncTrackTask> SyncTrackTask::create(std::shared_ptr<const MergedTrack> track,
                                                     const std::vector<MV::CompoundTask::Entry>& entries) {
    if (!track)
        return nullptr;
    return std::shared_ptr<SyncTrackTask>(new SyncTrackTask(std::move(track), InnerTask::create(entries)));
}

SyncTrackTask::SyncTrackTask(std::shared_ptr<const MergedTrack> track, std::shared_ptr<InnerTask> inner)
    : CompoundSyncTask(std::move(inner)), track_(std::move(track)) {}

}  // namespace Music
