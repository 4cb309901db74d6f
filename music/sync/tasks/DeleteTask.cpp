/*
 * Hands a planned delete to WatchDeletes, with a client built from the run's progress callback,
 * and turns the answer into the task's result.
 */
#include "music/sync/tasks/DeleteTask.h"

#include "music/sync/watchlibrary/WatchDeletes.h"

#include <utility>

namespace Music {

std::shared_ptr<DeleteTask> DeleteTask::create(std::shared_ptr<WebDav::RequestsSender> sender,
                                               const WebDav::Path& path) {
    // As the constructor is private, std::make_shared would not compile here.
    return std::shared_ptr<DeleteTask>(new DeleteTask(std::move(sender), path));
}

DeleteTask::DeleteTask(std::shared_ptr<WebDav::RequestsSender> sender, const WebDav::Path& path)
    : WebDavTask<void>(0, std::move(sender), path) {}

DeleteTask::TaskResult DeleteTask::work(const MV::ProgressCallback& progress) {
    WebDav::Client client = clientFor(progress);
    return fromWebDav(WatchDeletes::planned(client, path()));
}

}  // namespace Music
