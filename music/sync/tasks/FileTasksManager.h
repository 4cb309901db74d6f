#pragma once

#include "music/sync/tasks/SyncPlaylistTask.h"
#include "music/sync/watchlibrary/RemovalGuard.h"

#include <map>
#include <memory>
#include <string>

namespace Music {

class DeleteTask;
class LocalTrack;
class RemoteTrack;
class ScratchSpace;
class UploadAudioDataTask;

// The upload and delete tasks of one plan: each audio file is uploaded at
// most once and deleted at most once. The uploads' encodings share one
// scratch space; the plans of a sync run one after another and each ends
// its encodings before the next starts, so that one bound holds across the
// sync.
class SyncPlaylistTask::FileTasksManager {
public:
    explicit FileTasksManager(std::shared_ptr<WebDav::RequestsSender> sender);

    // Empty for an empty track or path, the root, a track without its reader
    // yet, or a key already uploaded.
    std::shared_ptr<UploadAudioDataTask> uploadTask(const std::shared_ptr<const LocalTrack>& track,
                                                    const std::string& path);
    std::shared_ptr<UploadAudioDataTask> findUploadTask(const std::shared_ptr<const LocalTrack>& track) const;
    // Empty for an empty track, a file not on the watch, or a path already
    // deleted.
    std::shared_ptr<DeleteTask> deleteTask(const std::shared_ptr<const RemoteTrack>& track);
    std::shared_ptr<DeleteTask> findDeleteTask(const std::shared_ptr<const RemoteTrack>& track) const;
    // Adds the paths the plan deletes and sends.
    void addPlanned(RemovalGuard::Files& files) const;

private:
    std::shared_ptr<WebDav::RequestsSender> sender_;
    // Made with the first upload.
    std::shared_ptr<ScratchSpace> scratch_;
    // By content key.
    std::map<std::string, std::shared_ptr<UploadAudioDataTask>> uploads_;
    // By remote file path.
    std::map<std::string, std::shared_ptr<DeleteTask>> deletes_;
};

}  // namespace Music
