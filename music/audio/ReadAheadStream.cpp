/*
 * A thread of the stream makes and opens the source, then moves its bytes chunk by chunk into
 * buffer_, from which read takes them on the caller's thread. Both sides share the flags and the
 * buffer under mutex_ and wake each other through changed_. The slow calls, to the maker, the
 * source and the callbacks, run with mutex_ released, so other methods stay responsive meanwhile.
 * settled_ marks the point from which opened_ can be relied on, and closed_ ends both the thread's
 * loop and a blocked read.
 */
#include "music/audio/ReadAheadStream.h"

#include <chrono>
#include <system_error>
#include <utility>
#include <vector>

namespace Music {

namespace {

// What one read of the source asks for: the most the upload takes at once.
constexpr int kChunkSize = 64 * 1024;
// How often a wait for the source asks whether to give up.
constexpr std::chrono::milliseconds kCancellationPoll{10};

}  // namespace

std::shared_ptr<ReadAheadStream> ReadAheadStream::start(SourceMaker maker, size_t capacity, IdleCallback idle,
                                                        Spill spill) {
    std::shared_ptr<ReadAheadStream> stream(
        new ReadAheadStream(std::move(maker), capacity, std::move(idle), std::move(spill)));
    try {
        // The thread holds no reference: the stream's destructor joins it.
        stream->thread_ = std::thread([raw = stream.get()] { raw->run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return stream;
}

ReadAheadStream::ReadAheadStream(SourceMaker maker, size_t capacity, IdleCallback idle, Spill spill)
    : maker_(std::move(maker)),
      idle_(std::move(idle)),
      buffer_(capacity, std::move(spill.folder), std::move(spill.space)) {}

ReadAheadStream::~ReadAheadStream() {
    // Joins before any member is destroyed, since the thread works through a raw pointer to this
    // object.
    close();
}

void ReadAheadStream::run() {
    // Reads closed_ without mutex_, which its being atomic allows. A maker that polls this lets
    // the join in close() finish early.
    const CancellationFunction cancel = [this] {
        return closed_ ? MV::CancellationResult::Cancel : MV::CancellationResult::Continue;
    };
    const Source made = maker_(cancel);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An error leaves source_ empty; readAhead still runs, so that settled_ is set and waiters
        // wake.
        if (made.hasError())
            error_ = made.error();
        else
            source_ = made.value();
    }
    readAhead();
}

void ReadAheadStream::readAhead() {
    readAheadUntilStopped();
    tellIdle();
}

void ReadAheadStream::tellIdle() const {
    if (idle_ && !closed_)
        idle_();
}

void ReadAheadStream::readAheadUntilStopped() {
    std::shared_ptr<MV::InputStream> source;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        source = source_;
    }
    const bool opened = source && !closed_ && source->open();
    {
        // Both flags change under one lock, so whoever sees settled_ also sees the final opened_.
        std::lock_guard<std::mutex> lock(mutex_);
        settled_ = true;
        opened_ = opened;
    }
    changed_.notify_all();
    if (!opened)
        return;

    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // With a bound of 100 KiB and no spill, one 64 KiB chunk leaves room, so a second is
            // read and the thread pauses at 128 KiB. The lock is dropped because the callback may
            // call busy(), which takes mutex_.
            if (buffer_.full() && !closed_) {
                lock.unlock();
                tellIdle();
                lock.lock();
            }
            // Tests the buffer afresh, so bytes taken during the callback are not missed.
            changed_.wait(lock, [this] { return closed_ || !buffer_.full(); });
            if (closed_)
                break;
        }
        std::vector<char> chunk(kChunkSize);
        const int count = source->read(chunk.data(), kChunkSize);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (count > 0) {
                // A closed stream's buffer stays empty: nothing is spilled
                // that no one will read.
                chunk.resize(static_cast<size_t>(count));
                if (!closed_)
                    buffer_.push(std::move(chunk));
            } else if (count == 0) {
                ended_ = true;
            } else {
                failed_ = true;
            }
        }
        changed_.notify_all();
        if (count <= 0)
            break;
    }
    // The decoder and encoder are let go as soon as the last byte is made.
    source->close();
}

bool ReadAheadStream::waitForSource(const CancellationFunction& cancel) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Each timeout returns false and leads to one question to cancel, asked unlocked. A source
    // that settles during that question wins over a Cancel.
    while (!changed_.wait_for(lock, kCancellationPoll, [this] { return settled_; })) {
        lock.unlock();
        const bool cancelled = cancel && cancel() == MV::CancellationResult::Cancel;
        lock.lock();
        if (cancelled && !settled_)
            return false;
    }
    // True means settled, not opened: sourceError() and open() tell how it went.
    return true;
}

std::optional<int> ReadAheadStream::sourceError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

bool ReadAheadStream::busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || ended_ || failed_ || buffer_.full())
        return false;
    // Before settling, the thread counts as busy with making or opening the source.
    return !settled_ || opened_;
}

bool ReadAheadStream::open() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return settled_; });
    // A stream closed before its first open does not take this path; it is read anew below.
    if (!taken_ && !closed_) {
        taken_ = true;
        return opened_;
    }
    // A maker that gave no source is not run again.
    if (!source_)
        return false;
    // Sent again: the source is read anew from its start.
    lock.unlock();
    // close() locks mutex_ itself and joins a thread that needs it, so the lock must be released
    // here. After the join, no old thread can touch the flags reset below.
    close();
    lock.lock();
    closed_ = false;
    settled_ = false;
    opened_ = false;
    ended_ = false;
    failed_ = false;
    position_ = 0;
    try {
        // Starts at readAhead, not run, because the source is already made. The new thread blocks
        // on mutex_ until the wait below releases it.
        thread_ = std::thread([this] { readAhead(); });
    } catch (const std::system_error&) {
        return false;
    }
    changed_.wait(lock, [this] { return settled_; });
    return opened_;
}

void ReadAheadStream::stop() {
    {
        // The lock matters although closed_ is atomic: without it, a waiter could test the flag,
        // miss the notification and then sleep on.
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

void ReadAheadStream::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        buffer_.clear();
    }
    changed_.notify_all();
    // Not joinable after an earlier close, so closing twice is harmless.
    if (thread_.joinable())
        thread_.join();
}

int ReadAheadStream::read(char* buffer, int size) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Buffered bytes satisfy the wait even after the end or a failure, so they are delivered
    // before either is reported.
    changed_.wait(lock, [this] {
        return closed_ || (settled_ && (!buffer_.empty() || ended_ || failed_ || !opened_));
    });
    if (closed_ || !opened_ || size <= 0)
        return -1;
    const int delivered = buffer_.empty() ? 0 : static_cast<int>(buffer_.take(buffer, static_cast<size_t>(size)));
    // The spilled bytes could not be read back.
    if (delivered < 0)
        return -1;
    if (delivered > 0) {
        position_ += delivered;
        lock.unlock();
        // Wakes the thread if it paused on a full buffer.
        changed_.notify_all();
        return delivered;
    }
    // Reached with nothing buffered: the source either ended or failed.
    return ended_ ? 0 : -1;
}

int ReadAheadStream::position() {
    std::lock_guard<std::mutex> lock(mutex_);
    return position_;
}

}  // namespace Music
