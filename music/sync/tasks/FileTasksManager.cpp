/*
 * Creates the upload and delete tasks of a plan and keeps each in a map, so that a second request
 * for the same content key or remote path gets null instead of another task. The find methods look
 * in the same maps without creating anything. addPlanned copies out the paths held at that moment,
 * so tasks requested after it are not in its answer.
 */
#include "music/sync/tasks/FileTasksManager.h"

#include "music/audio/ScratchSpace.h"
#include "music/library/LocalTrack.h"
#include "music/library/RemoteTrack.h"
#include "music/sync/tasks/DeleteTask.h"
#include "music/sync/tasks/UploadAudioDataTask.h"
#include "webdav/Path.h"

#include <utility>

namespace Music {

SyncPlaylistTask::FileTasksManager::FileTasksManager(std::shared_ptr<WebDav::RequestsSender> sender)
    : sender_(std::move(sender)) {}

std::shared_ptr<UploadAudioDataTask> SyncPlaylistTask::FileTasksManager::uploadTask(
    const std::shared_ptr<const LocalTrack>& track, const std::string& path) {
    // The content key decides, not the path: if two tracks share a key, the first call makes the
    // task and the second gets null even for another path, while findUploadTask returns the first
    // task for both.
    if (!track || WebDav::Path(path).isEmptyOrRoot() || track->state == LocalTrack::NoReader ||
        uploads_.count(track->key()))
        return nullptr;
    if (!scratch_)
        scratch_ = std::make_shared<ScratchSpace>(CompoundSyncTask::mostBytesSpilledAhead,
                                                  CompoundSyncTask::leastBytesLeftOnDisk);
    std::shared_ptr<UploadAudioDataTask> task = UploadAudioDataTask::create(sender_, path, track->reader, scratch_);
    uploads_[track->key()] = task;
    return task;
}

std::shared_ptr<UploadAudioDataTask> SyncPlaylistTask::FileTasksManager::findUploadTask(
    const std::shared_ptr<const LocalTrack>& track) const {
    if (!track)
        return nullptr;
    const auto found = uploads_.find(track->key());
    return found == uploads_.end() ? nullptr : found->second;
}

std::shared_ptr<DeleteTask> SyncPlaylistTask::FileTasksManager::deleteTask(
    const std::shared_ptr<const RemoteTrack>& track) {
    if (!track || track->state != RemoteTrack::Present || deletes_.count(track->path))
        return nullptr;
    std::shared_ptr<DeleteTask> task = DeleteTask::create(sender_, track->path.str());
    deletes_[track->path] = task;
    return task;
}

std::shared_ptr<DeleteTask> SyncPlaylistTask::FileTasksManager::findDeleteTask(
    const std::shared_ptr<const RemoteTrack>& track) const {
    if (!track)
        return nullptr;
    const auto found = deletes_.find(track->path);
    return found == deletes_.end() ? nullptr : found->second;
}

void SyncPlaylistTask::FileTasksManager::addPlanned(RemovalGuard::Files& files) const {
    for (const auto& removal : deletes_)
        files.planned.insert(removal.first);
    // This map's keys are content keys, so the path has to come from the task itself.
    for (const auto& upload : uploads_)
        files.sent.insert(upload.second->path().str());
}

}  // namespace Music
