#include "music/sync/tasks/DeleteTask.h"

#include <utility>

namespace Music {

std::shared_ptr<DeleteTask> DeleteTask::create(std::shared_ptr<WebDav::RequestsSender> sender,
                                               const WebDav::Path& path, bool recursive) {
    return std::shared_ptr<DeleteTask>(new DeleteTask(std::move(sender), path, recursive));
}

DeleteTask::DeleteTask(std::shared_ptr<WebDav::RequestsSender> sender, const WebDav::Path& path, bool recursive)
    : WebDavTask<void>(0, std::move(sender), path), recursive_(recursive) {}

DeleteTask::TaskResult DeleteTask::work(const MV::ProgressCallback& progress) {
    if (path().isEmptyOrRoot())
        return TaskResult::fromError(static_cast<int>(WebDav::Error::GeneralFailure));
    WebDav::Client client = clientFor(progress);
    return fromWebDav(recursive_ ? client.deleteTree(path()) : client.deleteResource(path()));
}

}  // namespace Music
