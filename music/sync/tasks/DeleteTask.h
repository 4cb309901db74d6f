#pragma once

#include "music/sync/tasks/BaseSyncTask.h"

#include <memory>

namespace Music {

// Deletes a file, or a folder with its whole content when recursive. A path
// that is already gone counts as deleted; the root and the empty path are
// refused without a request.
class DeleteTask : public WebDavTask<void> {
public:
    static std::shared_ptr<DeleteTask> create(std::shared_ptr<WebDav::RequestsSender> sender,
                                              const WebDav::Path& path, bool recursive);

    bool recursive() const { return recursive_; }

protected:
    TaskResult work(const MV::ProgressCallback& progress) override;

private:
    DeleteTask(std::shared_ptr<WebDav::RequestsSender> sender, const WebDav::Path& path, bool recursive);

    bool recursive_;
};

}  // namespace Music
