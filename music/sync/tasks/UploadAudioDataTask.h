#pragma once

#include "music/sync/tasks/UploadFileTask.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Music {

class ReadAheadStream;
class ScratchSpace;
class TrackReader;

// Encodes a local track to SBC, through its ReplayGain stage, on a thread of
// a read-ahead stream that the upload reads. Its total is the track's
// expected SBC size.
class UploadAudioDataTask : public UploadFileTask {
public:
    // The encoding spills past its memory into the program's cache within
    // the scratch space, which the uploads of a plan share; without one it
    // holds memory alone.
    static std::shared_ptr<UploadAudioDataTask> create(std::shared_ptr<WebDav::RequestsSender> sender,
                                                       const WebDav::Path& path,
                                                       std::shared_ptr<TrackReader> reader,
                                                       std::shared_ptr<ScratchSpace> scratch = nullptr);

    // The reader's content key; empty without a reader.
    std::string contentKey() const;
    const std::shared_ptr<TrackReader>& reader() const { return reader_; }

    // Starts the encoding ahead of the task's turn, so that it overlaps the
    // work before it; nothing when it already started or its turn came. The
    // turn takes the encoded bytes over, with any error of the encoding as
    // its own. The callback is told, on the encoding's thread, when the
    // encoding stops making bytes. May be called from any thread.
    void prepare(std::function<void()> idle = nullptr);
    // Tells an encoding that no turn took over to stop, without waiting.
    void stopPreparation();
    // Stops and joins an encoding that no turn took over.
    void discardPreparation();
    // The most bytes a preparation holds in memory until the task's turn:
    // the expected SBC size up to the read-ahead's memory, all of that when
    // the size is unknown.
    uint64_t bytesHeldAhead() const;
    // The most bytes it holds on disk, past its memory: a track of known
    // size is encoded whole ahead of its turn, as far as the scratch space
    // has room.
    uint64_t bytesSpilledAhead() const;
    // An encoding of the track, started ahead or at its turn, is still
    // making bytes.
    bool encoding() const;

protected:
    Status statusFor(const std::optional<int>& code) const override;
    TaskResult work(const MV::ProgressCallback& progress) override;
    StreamResult createStream(const WebDav::CancellationFunction& cancellation) override;

private:
    UploadAudioDataTask(std::shared_ptr<WebDav::RequestsSender> sender, const WebDav::Path& path,
                        std::shared_ptr<TrackReader> reader, std::shared_ptr<ScratchSpace> scratch);

    static uint64_t totalOf(const std::shared_ptr<TrackReader>& reader);
    std::shared_ptr<ReadAheadStream> startEncoding(std::function<void()> idle) const;
    // The encoder chain of the track, made on the read-ahead thread.
    static StreamResult makeStream(const std::shared_ptr<TrackReader>& reader,
                                   const WebDav::CancellationFunction& cancellation);

    const std::shared_ptr<TrackReader> reader_;
    const std::shared_ptr<ScratchSpace> scratch_;

    // The preparation is started from the threads that keep the encodings
    // ahead going, and taken over by the task's turn.
    mutable std::mutex mutex_;
    std::shared_ptr<ReadAheadStream> prepared_;
    bool turnCame_ = false;
    // The encoding the turn reads, until the turn ends. Only the turn's
    // thread lets it go: an encoding's thread, which asks whether it still
    // makes bytes, must never hold the last reference to its own stream.
    std::shared_ptr<ReadAheadStream> taken_;
};

}  // namespace Music
