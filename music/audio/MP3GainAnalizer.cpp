/*
 * Feeds a whole PCM stream to the gain analysis block by block and turns the resulting decibels
 * into a converter. analyze posts a Task to the run loop and waits on its future, which run
 * fulfils through the promise. Cancellation goes the other way, as a flag under the task's mutex
 * that measure looks at between blocks.
 */
#include "music/audio/MP3GainAnalizer.h"

#include "music/audio/EmptyReplayGainConverter.h"
#include "music/audio/MP3GainConverter.h"
#include "music/audio/PCMInputStream.h"
#include "platform/media/GainAnalysis.h"
#include "toolkit/MVScopedRecursiveLock.h"
#include "toolkit/SimpleRunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

namespace Music {

namespace {

const int kBlockBytes = 65536;
// 65536 bytes hold 32768 16-bit values, which is 16384 frames of two values, so left and right
// have room to spare.
const size_t kBlockValues = kBlockBytes / 2;

}  // namespace

// One measurement, run on the process-wide run loop.
class MP3GainAnalizer::Task {
public:
    explicit Task(std::shared_ptr<PCM::InputStream> stream)
        : stream_(std::move(stream)), future_(promise_.get_future().share()) {}

    std::shared_future<Result> future() const { return future_; }

    void cancel() {
        MVScopedRecursiveLock lock(mutex_);
        cancelled_ = true;
    }

    void run() {
        // Stays Failed when the stream does not open. The promise is set on this path too, as
        // analyze waits until it is.
        Result result = Result::fromError(Failed);
        if (stream_->open()) {
            result = measure();
            stream_->close();
        }
        promise_.set_value(result);
    }

private:
    bool isCancelled() {
        MVScopedRecursiveLock lock(mutex_);
        return cancelled_;
    }

    Result measure() {
        // Spares a task cancelled while it was queued the whole analysis.
        if (isCancelled())
            return Result::fromError(Cancelled);
        PCM::Format format = stream_->format();
        if (platform::GainAnalysis::init(format.sampleRate) != 1)
            return Result::fromValue(std::make_shared<EmptyReplayGainConverter>());

        std::vector<int16_t> samples(kBlockValues);
        std::vector<double> left(kBlockValues), right(kBlockValues);
        const int channels = std::min<int>(format.channels, 2);
        for (;;) {
            int count = stream_->read(reinterpret_cast<char*>(samples.data()), kBlockBytes);
            if (count == 0)
                break;
            if (count < 0)
                return Result::fromError(Failed);
            if (isCancelled())
                return Result::fromError(Cancelled);
            const size_t frames = static_cast<size_t>(count) / 2 / 2;
            for (size_t i = 0; i < frames; ++i) {
                left[i] = samples[2 * i];
                right[i] = samples[2 * i + 1];
            }
            platform::GainAnalysis::analyzeSamples(left.data(), right.data(), frames, channels);
        }

        // Audio too short to measure has no gain: it passes through unchanged.
        std::optional<double> gain = platform::GainAnalysis::titleGain();
        // Decibels become an amplitude factor: 6 gives 10^(6/20), about 2.0, and -6 about 0.5. A
        // gain of 0.4 or -0.4 is below the limit and leaves the samples alone.
        if (gain && std::fabs(*gain) >= 0.5)
            return Result::fromValue(std::make_shared<MP3GainConverter>(std::pow(10.0, *gain / 20.0)));
        return Result::fromValue(std::make_shared<EmptyReplayGainConverter>());
    }

    std::shared_ptr<PCM::InputStream> stream_;
    // Declared before future_, which the constructor takes from it: members are initialised in
    // this order.
    std::promise<Result> promise_;
    std::shared_future<Result> future_;
    std::recursive_mutex mutex_;
    bool cancelled_ = false;
};

ReplayGainAnalyzer::Result MP3GainAnalizer::analyze(const std::shared_ptr<PCM::InputStream>& stream,
                                                    const CancellationFunction& cancel) {
    if (!stream)
        return Result::fromError(Failed);
    auto task = std::make_shared<Task>(stream);
    std::shared_future<Result> future = task->future();
    // A job posted to a stopped loop never runs: waiting for it would never end.
    const std::shared_ptr<MV::SimpleRunLoop>& loop = MV::SimpleRunLoop::processWide();
    // The job holds its own reference to the task, so the task lives until run has returned.
    if (!loop || !loop->post([task] { task->run(); }))
        return Result::fromError(Failed);

    bool cancelRequested = false;
    // After passing on a cancel request the loop still waits for the task, so the stream is closed
    // before analyze returns. A request that comes too late to be noticed leaves the measured
    // result standing.
    while (future.wait_for(std::chrono::milliseconds(500)) != std::future_status::ready) {
        if (!cancelRequested && cancel && cancel() == MV::CancellationResult::Cancel) {
            task->cancel();
            cancelRequested = true;
        }
    }
    return future.get();
}

}  // namespace Music
