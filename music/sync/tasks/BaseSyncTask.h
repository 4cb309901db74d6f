#pragma once

#include "music/sync/tasks/SyncTask.h"
#include "toolkit/Result.h"
#include "webdav/Client.h"
#include "webdav/RequestsSender.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace Music {

// A sync task whose work answers one result: an error code, or for T =
// uint64_t a value. The result is kept after the run for the plan to read.
template <class T>
class BaseSyncTask : public SyncTask {
public:
    using TaskResult = MV::Result<T, int>;

    std::optional<int> error() const override {
        if (!result_ || !result_->hasError())
            return std::nullopt;
        return result_->error();
    }

protected:
    explicit BaseSyncTask(uint64_t total) : SyncTask(total) {}

    virtual TaskResult work(const MV::ProgressCallback& progress) = 0;

    virtual Status statusFor(const std::optional<int>& code) const {
        if (!code)
            return Status::Success;
        if (*code == static_cast<int>(WebDav::Error::Cancelled))
            return Status::Cancelled;
        if (*code == static_cast<int>(WebDav::Error::CommunicationFailure) ||
            *code == static_cast<int>(WebDav::Error::ConnectionFailure) ||
            *code == static_cast<int>(WebDav::Error::ServerFailure))
            return Status::CommunicationFailure;
        return Status::Failed;
    }

    Status run(const MV::ProgressCallback& progress) override {
        result_ = work(progress);
        return statusFor(error());
    }

    const std::optional<TaskResult>& result() const { return result_; }

    // A request's cancellation check: asking the task's progress callback
    // with an empty record never moves the task's progress, and its answer
    // "cancel" stops the request.
    static WebDav::CancellationFunction cancellationFor(const MV::ProgressCallback& progress) {
        return [progress]() {
            return progress ? progress(MV::Progress{0, 0}) : MV::CancellationResult::Continue;
        };
    }

    static TaskResult fromWebDav(const WebDav::Result<>& done) {
        return done.hasError() ? TaskResult::fromError(static_cast<int>(done.error())) : TaskResult();
    }

private:
    std::optional<TaskResult> result_;
};

// A sync task that works on one path of the watch through the sender.
template <class T>
class WebDavTask : public BaseSyncTask<T> {
public:
    const std::shared_ptr<WebDav::RequestsSender>& sender() const { return sender_; }
    const WebDav::Path& path() const { return path_; }

protected:
    WebDavTask(uint64_t total, std::shared_ptr<WebDav::RequestsSender> sender, WebDav::Path path)
        : BaseSyncTask<T>(total), sender_(std::move(sender)), path_(std::move(path)) {}

    WebDav::Client clientFor(const MV::ProgressCallback& progress) const {
        return WebDav::Client(sender_, BaseSyncTask<T>::cancellationFor(progress));
    }

private:
    std::shared_ptr<WebDav::RequestsSender> sender_;
    WebDav::Path path_;
};

}  // namespace Music
