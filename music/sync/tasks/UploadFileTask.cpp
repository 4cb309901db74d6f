#include "music/sync/tasks/UploadFileTask.h"

#include "music/sync/tasks/ServerFailureStreak.h"
#include "music/sync/tasks/WholeBodyStream.h"
#include "music/sync/watchlibrary/WatchDeletes.h"
#include "toolkit/LogRoute.h"

#include <optional>
#include <utility>

namespace Music {

UploadFileTask::UploadFileTask(uint64_t total, std::shared_ptr<WebDav::RequestsSender> sender,
                               const WebDav::Path& path)
    : WebDavTask<uint64_t>(total, std::move(sender), path) {}

uint64_t UploadFileTask::value() const {
    const std::optional<TaskResult>& held = result();
    if (!held || held->hasError())
        return 0;
    return held->value();
}

UploadFileTask::TaskResult UploadFileTask::work(const MV::ProgressCallback& progress) {
    WebDav::Client client = clientFor(progress);
    const StreamResult stream = createStream(client.cancellation);
    if (stream.hasError())
        return TaskResult::fromError(stream.error());
    if (!stream.value())
        return TaskResult::fromError(static_cast<int>(WebDav::Error::GeneralFailure));

    WebDav::ProgressFunction onBytes;
    if (progress) {
        const uint64_t total = this->progress().total;
        onBytes = [progress, total](uint32_t bytesRead) { return progress(MV::Progress{total, bytesRead}); };
    }
    const auto body = std::make_shared<WholeBodyStream>(stream.value());
    const WebDav::Result<uint64_t> uploaded = client.putStream(path(), body, onBytes);
    const bool serverFailure = uploaded.hasError() && uploaded.error() == WebDav::Error::ServerFailure;
    const bool watchFailing = streak_ && streak_->noteUpload(serverFailure);
    if (!uploaded.hasError())
        return taskResult(uploaded);
    const bool linkLost = uploaded.error() == WebDav::Error::CommunicationFailure ||
                          uploaded.error() == WebDav::Error::ConnectionFailure;
    if (const std::optional<uint64_t> whole = body->sentWhole(); whole && answerLost_) {
        // However the upload ended (a lost link, a stop of the sync as the
        // program closes), the watch may hold the file whole: told before
        // the task returns, so that it is noted before the run, or the
        // program, goes on; and kept, for the next reading to check.
        answerLost_(*whole);
    } else if (!linkLost) {
        // The commonest failure is a cancellation, after which the task's own
        // check answers "cancel" for good: the best-effort removal of the
        // partial file must go out without it.
        WebDav::Client uncancelled = client.withoutCancellation();
        WatchDeletes::partialUpload(uncancelled, path());
    }
    if (serverFailure) {
        // The watch answered, so the link held: it failed to take this file,
        // which is sent again at the next sync, as after a refusal.
        logWarningFormat("[UploadFileTask] %s: the watch answered the upload with a server failure",
                         path().str().c_str());
        if (watchFailing) {
            logWarningFormat("[UploadFileTask] the watch failed %d uploads in a row: the sync stops",
                             ServerFailureStreak::mostUploads);
            return taskResult(uploaded);
        }
        return taskResult(WebDav::Result<uint64_t>::fromError(WebDav::Error::HttpFailure));
    }
    return taskResult(uploaded);
}

UploadFileTask::TaskResult UploadFileTask::taskResult(const WebDav::Result<uint64_t>& uploaded) const {
    if (uploaded.hasError())
        return TaskResult::fromError(static_cast<int>(uploaded.error()));
    return TaskResult::fromValue(uploaded.value());
}

}  // namespace Music
