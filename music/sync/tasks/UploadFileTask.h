#pragma once

#include "music/sync/tasks/BaseSyncTask.h"
#include "toolkit/InputStream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace Music {

class ServerFailureStreak;

// Uploads the bytes of a stream that the subclass makes to one path of the
// watch; its value is the number of bytes sent. A failed upload that did not
// lose the link has its partial file deleted, unless its whole body went out
// without an answer and was told to whoever notes such bodies: the watch may
// hold that file whole. The watch's answer is its word on the file: a server
// failure (5xx) fails the upload as a refusal does (error 4), not as a lost
// link, unless the run's streak finds the watch failing its uploads one after
// the other: then it fails with the server failure (10), which stops the run.
class UploadFileTask : public WebDavTask<uint64_t> {
public:
    using StreamResult = MV::Result<std::shared_ptr<MV::InputStream>, int>;

    // The bytes sent by a successful upload, else 0.
    uint64_t value() const;

    // Told, on the task's thread before the task returns, of an upload that
    // failed after every byte of its body went out, with no answer to that
    // body, however it failed: a lost link, or a cancellation (the sync
    // stopped, the program closing). The watch may hold the file whole,
    // which only its listing can tell. The bytes are the body's length. Set
    // before the task runs.
    void whenAnswerLost(std::function<void(uint64_t bytes)> lost) { answerLost_ = std::move(lost); }
    // The run's count of uploads the watch failed in a row. Set before the
    // task runs; without one, every server failure reads as a refusal.
    void countServerFailures(std::shared_ptr<ServerFailureStreak> streak) { streak_ = std::move(streak); }

protected:
    UploadFileTask(uint64_t total, std::shared_ptr<WebDav::RequestsSender> sender, const WebDav::Path& path);

    TaskResult work(const MV::ProgressCallback& progress) override;
    virtual TaskResult taskResult(const WebDav::Result<uint64_t>& uploaded) const;
    virtual StreamResult createStream(const WebDav::CancellationFunction& cancellation) = 0;

private:
    std::function<void(uint64_t bytes)> answerLost_;
    std::shared_ptr<ServerFailureStreak> streak_;
};

}  // namespace Music
