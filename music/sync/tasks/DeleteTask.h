#pragma once

#include "music/sync/tasks/BaseSyncTask.h"

#include <memory>

namespace Music {

// Deletes an audio file a plan no longer keeps, through WatchDeletes: a 404
// counts as deleted only when the folder's listing agrees. The root, the
// empty path and anything outside the music root are refused without a
// request.
class DeleteTask : public WebDavTask<void> {
public:
    static std::shared_ptr<DeleteTask> create(std::shared_ptr<WebDav::RequestsSender> sender,
                                              const WebDav::Path& path);

protected:
    TaskResult work(const MV::ProgressCallback& progress) override;

private:
    DeleteTask(std::shared_ptr<WebDav::RequestsSender> sender, const WebDav::Path& path);
};

}  // namespace Music
