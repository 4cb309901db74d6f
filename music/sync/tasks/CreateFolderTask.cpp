/*
 * Builds a WebDAV client from the run's progress callback, asks it to make the folders, and turns
 * the outcome into the task's result.
 */
#include "music/sync/tasks/CreateFolderTask.h"

#include <utility>

namespace Music {

std::shared_ptr<CreateFolderTask> CreateFolderTask::create(std::shared_ptr<WebDav::RequestsSender> sender,
                                                           const WebDav::Path& path) {
    // The constructor is private, which std::make_shared could not reach, so the object is made
    // here.
    return std::shared_ptr<CreateFolderTask>(new CreateFolderTask(std::move(sender), path));
}

CreateFolderTask::CreateFolderTask(std::shared_ptr<WebDav::RequestsSender> sender, const WebDav::Path& path)
    : WebDavTask<void>(0, std::move(sender), path) {}

CreateFolderTask::TaskResult CreateFolderTask::work(const MV::ProgressCallback& progress) {
    return fromWebDav(clientFor(progress).makeFolders(path()));
}

}  // namespace Music
