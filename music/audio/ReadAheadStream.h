#pragma once

#include "music/audio/ScratchSpace.h"
#include "music/audio/SpillingBuffer.h"
#include "toolkit/CancellationResult.h"
#include "toolkit/InputStream.h"
#include "toolkit/Result.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace Music {

// A stream that a thread of its own makes and reads ahead of its reader, into
// a buffer of bounded size: a track is encoded while the tracks before it are
// sent, and its upload no longer waits on the encoder while the buffer holds
// bytes. Past its memory the buffer may spill into a scratch file, so that a
// long track is encoded whole while others upload, as far as the room the
// streams share allows. The thread pauses while the buffer is full, for want
// of shared room too: it goes on once its own reader takes bytes, and since
// every stream keeps its memory whatever the others hold, a reader always
// finds bytes to take. The thread ends at the source's end or failure, or
// when the stream is closed; close() and the destructor join it. The first
// open takes over what was read ahead; every later one (a request sent
// again) reads the source again from its start.
//
// Whoever keeps a number of these busy learns from the idle callback, on the
// stream's thread and with no lock of the stream held, that the stream
// stopped making bytes: it ended, failed or paused on a full buffer.
class ReadAheadStream : public MV::InputStream {
public:
    using Source = MV::Result<std::shared_ptr<MV::InputStream>, int>;
    // Answers Cancel once the stream is closed.
    using CancellationFunction = std::function<MV::CancellationResult()>;
    // Runs on the stream's thread: the source, not yet opened, or the code of
    // why there is none.
    using SourceMaker = std::function<Source(const CancellationFunction& cancel)>;
    using IdleCallback = std::function<void()>;
    // Where the buffer may spill past its memory, and the room on disk it
    // shares with the other streams that spill there.
    struct Spill {
        std::string folder;
        std::shared_ptr<ScratchSpace> space;
    };

    // Starts the thread, which holds at most capacity bytes in memory (and a
    // read or two of the source more) and on disk what the spill's space
    // grants; empty when the thread cannot be started. The callback must
    // not close or destroy the stream.
    static std::shared_ptr<ReadAheadStream> start(SourceMaker maker, size_t capacity, IdleCallback idle = nullptr,
                                                  Spill spill = {});
    ~ReadAheadStream() override;

    ReadAheadStream(const ReadAheadStream&) = delete;
    ReadAheadStream& operator=(const ReadAheadStream&) = delete;

    // Waits until the source is made and opened, or failed to be, asking
    // cancel every few milliseconds; false when it answered Cancel first.
    bool waitForSource(const CancellationFunction& cancel);
    // The maker's code once it gave no source.
    std::optional<int> sourceError() const;
    // The thread is making the source or bytes: not ended, failed, closed or
    // paused on a full buffer.
    bool busy() const;

    // Waits for the source; false when there is none or it did not open.
    bool open() override;
    // Tells the thread to stop without waiting for it: whoever stops many
    // streams tells them all before joining any, so that they wind down
    // together. Reads fail from then on; close() still joins.
    void stop();
    // Stops the thread, joins it and frees the buffer; the source stays made.
    void close() override;
    // Waits for bytes: the buffered ones, then 0 at the end of the source or
    // -1 after its failure (or once closed).
    int read(char* buffer, int size) override;
    int position() override;

private:
    ReadAheadStream(SourceMaker maker, size_t capacity, IdleCallback idle, Spill spill);

    // The thread: makes the source, then reads it.
    void run();
    // Opens the made source and reads it ahead until its end, its failure or
    // the close, and tells the idle callback once it stops.
    void readAhead();
    void readAheadUntilStopped();
    void tellIdle() const;

    const SourceMaker maker_;
    const IdleCallback idle_;
    std::thread thread_;
    std::atomic<bool> closed_{false};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_.
    // The maker has run and its source, if any, had its open.
    bool settled_ = false;
    std::optional<int> error_;
    std::shared_ptr<MV::InputStream> source_;
    bool opened_ = false;
    // The first open took over the first reading.
    bool taken_ = false;
    bool ended_ = false;
    bool failed_ = false;
    SpillingBuffer buffer_;
    int position_ = 0;
};

}  // namespace Music
