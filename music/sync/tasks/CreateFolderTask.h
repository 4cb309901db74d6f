#pragma once

#include "music/sync/tasks/BaseSyncTask.h"

#include <memory>

namespace Music {

// Makes a folder on the watch with any missing parents; existing folders are
// left alone.
class CreateFolderTask : public WebDavTask<void> {
public:
    static std::shared_ptr<CreateFolderTask> create(std::shared_ptr<WebDav::RequestsSender> sender,
                                                    const WebDav::Path& path);

protected:
    TaskResult work(const MV::ProgressCallback& progress) override;

private:
    CreateFolderTask(std::shared_ptr<WebDav::RequestsSender> sender, const WebDav::Path& path);
};

}  // namespace Music
