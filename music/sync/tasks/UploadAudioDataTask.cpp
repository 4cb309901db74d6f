/*
 * Supplies an upload with a track's SBC encoding, which a read-ahead stream makes on its own
 * thread, started either ahead of time by prepare or at the upload's turn. The encoder chain first
 * measures the ReplayGain over one PCM stream, then sends a second one through the gain converter
 * into the transcoder. When the turn comes, createStream moves the encoding from prepared_ to
 * taken_ and sets turnCame_, which bars later preparations. The mutex guards these three fields;
 * closing a stream, waiting for its source and dropping a finished one happen outside it.
 */
#include "music/sync/tasks/UploadAudioDataTask.h"

#include "music/audio/PCMInputStream.h"
#include "music/audio/ReadAheadStream.h"
#include "music/audio/ReplayGainAnalyzer.h"
#include "music/audio/ReplayGainConverter.h"
#include "music/audio/SBCTranscoder.h"
#include "music/audio/TrackReader.h"
#include "platform/KnownFolders.h"

#include <algorithm>
#include <utility>

namespace Music {

namespace {

// The audio could not be prepared for the upload.
constexpr int kAudioFailure = 7;

// The encoded bytes held in memory ahead of the upload, for each track that
// is encoded ahead: a short track whole, a longer one its first 25 seconds
// or so, and the rest in a scratch file of the program's cache. A track of
// unknown size has no file and more memory: its first 100 seconds or so.
constexpr size_t kMemoryAheadBytes = 1024 * 1024;
constexpr size_t kReadAheadBytes = 4 * 1024 * 1024;

}  // namespace

std::shared_ptr<UploadAudioDataTask> UploadAudioDataTask::create(std::shared_ptr<WebDav::RequestsSender> sender,
                                                                 const WebDav::Path& path,
                                                                 std::shared_ptr<TrackReader> reader,
                                                                 std::shared_ptr<ScratchSpace> scratch) {
    return std::shared_ptr<UploadAudioDataTask>(
        new UploadAudioDataTask(std::move(sender), path, std::move(reader), std::move(scratch)));
}

// The base is initialized first, so totalOf reads the reader before the member takes it by move.
UploadAudioDataTask::UploadAudioDataTask(std::shared_ptr<WebDav::RequestsSender> sender, const WebDav::Path& path,
                                         std::shared_ptr<TrackReader> reader, std::shared_ptr<ScratchSpace> scratch)
    : UploadFileTask(totalOf(reader), std::move(sender), path),
      reader_(std::move(reader)),
      scratch_(std::move(scratch)) {}

// A total of 0 stands for an unknown size: no reader, a reader with an error, or a negative SBC
// size. The memory limits below depend on this meaning.
uint64_t UploadAudioDataTask::totalOf(const std::shared_ptr<TrackReader>& reader) {
    if (!reader || reader->error() != TrackReader::Ok || reader->sbcSize() < 0)
        return 0;
    return static_cast<uint64_t>(reader->sbcSize());
}

std::string UploadAudioDataTask::contentKey() const {
    return reader_ ? reader_->contentKey() : std::string();
}

UploadAudioDataTask::Status UploadAudioDataTask::statusFor(const std::optional<int>& code) const {
    if (code && *code == static_cast<int>(WebDav::Error::UploadFailed))
        return Status::CommunicationFailure;
    return UploadFileTask::statusFor(code);
}

void UploadAudioDataTask::prepare(std::function<void()> idle) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once the turn has taken the encoding, prepared_ is empty again; turnCame_ is what keeps a
    // late call from encoding the track a second time. After a discard without a turn, a new
    // preparation may start.
    if (!prepared_ && !turnCame_)
        prepared_ = startEncoding(std::move(idle));
}

void UploadAudioDataTask::stopPreparation() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The stopped stream stays in prepared_, so prepare starts no other one until it is discarded.
    if (prepared_)
        prepared_->stop();
}

void UploadAudioDataTask::discardPreparation() {
    std::shared_ptr<ReadAheadStream> discarded;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        discarded = std::move(prepared_);
    }
    // Joined without the lock: the encoding's last act may be to prepare.
    if (discarded)
        discarded->close();
}

uint64_t UploadAudioDataTask::bytesHeldAhead() const {
    // The total is fixed at construction, so any thread may read it.
    const uint64_t total = progress().total;
    // A total of 300,000 bytes gives 300,000, one of 3 MiB gives 1 MiB, and an unknown size gives
    // 4 MiB.
    return total == 0 ? kReadAheadBytes : std::min<uint64_t>(total, kMemoryAheadBytes);
}

uint64_t UploadAudioDataTask::bytesSpilledAhead() const {
    const uint64_t total = progress().total;
    // The smaller value is at most the total, so the subtraction cannot wrap: 3 MiB leaves 2 MiB
    // for the disk, while 1 MiB or less, or an unknown size, leaves 0.
    return total - std::min<uint64_t>(total, kMemoryAheadBytes);
}

bool UploadAudioDataTask::encoding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Asked under the lock rather than through a copied pointer, since a copy could leave an
    // encoding's thread with the last reference to its own stream.
    if (prepared_)
        return prepared_->busy();
    return taken_ && taken_->busy();
}

UploadAudioDataTask::TaskResult UploadAudioDataTask::work(const MV::ProgressCallback& progress) {
    const TaskResult result = UploadFileTask::work(progress);
    // Let go without the lock, which the encodings' threads take.
    std::shared_ptr<ReadAheadStream> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Reached after a failed upload too, since the base hands errors back as results. The
        // reference goes when the function returns, after the lock is released.
        done = std::move(taken_);
    }
    return result;
}

UploadAudioDataTask::StreamResult UploadAudioDataTask::createStream(const WebDav::CancellationFunction& cancellation) {
    std::shared_ptr<ReadAheadStream> stream;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Marking the turn and taking the preparation under one lock leaves a concurrent prepare
        // two outcomes: its encoding is taken over here, or it finds the turn come and does
        // nothing.
        turnCame_ = true;
        stream = std::move(prepared_);
    }
    // Nothing was prepared, or it was discarded, so the encoding starts now, with no one to tell
    // when it goes idle.
    if (!stream)
        stream = startEncoding(nullptr);
    if (!stream)
        return StreamResult::fromError(static_cast<int>(WebDav::Error::GeneralFailure));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set before the wait, so that encoding() can report the stream while its source is still
        // being made.
        taken_ = stream;
    }
    // A wait that ends without a source is reported as a cancellation, and the encoding is closed
    // because nobody will read it.
    if (!stream->waitForSource(cancellation)) {
        stream->close();
        return StreamResult::fromError(static_cast<int>(WebDav::Error::Cancelled));
    }
    // An error from makeStream on the encoding's thread surfaces here. A failed analysis arrives
    // as 7, and the upload ends with it before any byte is sent.
    if (const std::optional<int> error = stream->sourceError())
        return StreamResult::fromError(*error);
    return StreamResult::fromValue(stream);
}

std::shared_ptr<ReadAheadStream> UploadAudioDataTask::startEncoding(std::function<void()> idle) const {
    // The lambda captures this copy of the reader instead of the task, so making the source does
    // not depend on the task's lifetime.
    const std::shared_ptr<TrackReader> reader = reader_;
    const uint64_t total = progress().total;
    ReadAheadStream::Spill spill{};
    // Without a cache folder, or once the scratch space is used up, it
    // pauses when its memory is full.
    if (scratch_ && bytesSpilledAhead() > 0)
        spill = ReadAheadStream::Spill{platform::KnownFolders::cache(true), scratch_};
    return ReadAheadStream::start(
        [reader](const WebDav::CancellationFunction& cancellation) { return makeStream(reader, cancellation); },
        total == 0 ? kReadAheadBytes : kMemoryAheadBytes, std::move(idle), std::move(spill));
}

UploadAudioDataTask::StreamResult UploadAudioDataTask::makeStream(const std::shared_ptr<TrackReader>& reader,
                                                                  const WebDav::CancellationFunction& cancellation) {
    if (!reader)
        return StreamResult::fromError(static_cast<int>(WebDav::Error::GeneralFailure));
    if (reader->error() != TrackReader::Ok)
        return StreamResult::fromError(kAudioFailure);
    const std::shared_ptr<PCM::InputStream> measured = reader->createPCMStream();
    const std::shared_ptr<ReplayGainAnalyzer> analyzer = reader->createReplayGainAnalyzer();
    const std::shared_ptr<SBC::Transcoder> transcoder = reader->createSBCTranscoder();
    if (!measured || !analyzer || !transcoder)
        return StreamResult::fromError(kAudioFailure);

    // The gain has to be known before the first sample is scaled, so this pass comes before any
    // encoding. It takes the cancellation so that a stop need not wait for its end.
    const ReplayGainAnalyzer::Result analyzed = analyzer->analyze(measured, cancellation);
    if (analyzed.hasError()) {
        // A cancelled analysis keeps its own code, so that a stop does not pass for unusable
        // audio.
        const int code = analyzed.error() == ReplayGainAnalyzer::Cancelled
                             ? static_cast<int>(WebDav::Error::Cancelled)
                             : kAudioFailure;
        return StreamResult::fromError(code);
    }
    const std::shared_ptr<ReplayGainConverter> gain = analyzed.value();
    // A fresh stream, because the analysis has already read from the first one.
    const std::shared_ptr<PCM::InputStream> source = reader->createPCMStream();
    if (!gain || !source)
        return StreamResult::fromError(kAudioFailure);
    // The transcoder draws on the gain converter, which draws on the PCM source; the caller reads
    // the transcoder, the end of the chain.
    gain->setSource(source);
    transcoder->setSource(gain);
    return StreamResult::fromValue(transcoder);
}

}  // namespace Music
