#include "music/audio/ReadAheadStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

namespace Music {

namespace {

// What one read of the source asks for: the most the upload takes at once.
constexpr int kChunkSize = 64 * 1024;
// How often a wait for the source asks whether to give up.
constexpr std::chrono::milliseconds kCancellationPoll{10};

}  // namespace

std::shared_ptr<ReadAheadStream> ReadAheadStream::start(SourceMaker maker, size_t capacity, IdleCallback idle) {
    std::shared_ptr<ReadAheadStream> stream(new ReadAheadStream(std::move(maker), capacity, std::move(idle)));
    try {
        // The thread holds no reference: the stream's destructor joins it.
        stream->thread_ = std::thread([raw = stream.get()] { raw->run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return stream;
}

ReadAheadStream::ReadAheadStream(SourceMaker maker, size_t capacity, IdleCallback idle)
    : maker_(std::move(maker)), capacity_(std::max<size_t>(capacity, 1)), idle_(std::move(idle)) {}

ReadAheadStream::~ReadAheadStream() {
    close();
}

void ReadAheadStream::run() {
    const CancellationFunction cancel = [this] {
        return closed_ ? MV::CancellationResult::Cancel : MV::CancellationResult::Continue;
    };
    const Source made = maker_(cancel);
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
            if (buffered_ >= capacity_ && !closed_) {
                lock.unlock();
                tellIdle();
                lock.lock();
            }
            changed_.wait(lock, [this] { return closed_ || buffered_ < capacity_; });
            if (closed_)
                break;
        }
        std::vector<char> chunk(kChunkSize);
        const int count = source->read(chunk.data(), kChunkSize);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (count > 0) {
                chunk.resize(static_cast<size_t>(count));
                buffered_ += chunk.size();
                chunks_.push_back(std::move(chunk));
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
    while (!changed_.wait_for(lock, kCancellationPoll, [this] { return settled_; })) {
        lock.unlock();
        const bool cancelled = cancel && cancel() == MV::CancellationResult::Cancel;
        lock.lock();
        if (cancelled && !settled_)
            return false;
    }
    return true;
}

std::optional<int> ReadAheadStream::sourceError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

bool ReadAheadStream::busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || ended_ || failed_ || buffered_ >= capacity_)
        return false;
    return !settled_ || opened_;
}

bool ReadAheadStream::open() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return settled_; });
    if (!taken_ && !closed_) {
        taken_ = true;
        return opened_;
    }
    if (!source_)
        return false;
    // Sent again: the source is read anew from its start.
    lock.unlock();
    close();
    lock.lock();
    closed_ = false;
    settled_ = false;
    opened_ = false;
    ended_ = false;
    failed_ = false;
    position_ = 0;
    try {
        thread_ = std::thread([this] { readAhead(); });
    } catch (const std::system_error&) {
        return false;
    }
    changed_.wait(lock, [this] { return settled_; });
    return opened_;
}

void ReadAheadStream::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

void ReadAheadStream::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        chunks_.clear();
        frontOffset_ = 0;
        buffered_ = 0;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

int ReadAheadStream::read(char* buffer, int size) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] {
        return closed_ || (settled_ && (buffered_ > 0 || ended_ || failed_ || !opened_));
    });
    if (closed_ || !opened_)
        return -1;
    int delivered = 0;
    while (delivered < size && !chunks_.empty()) {
        const std::vector<char>& front = chunks_.front();
        const size_t count = std::min(front.size() - frontOffset_, static_cast<size_t>(size - delivered));
        std::memcpy(buffer + delivered, front.data() + frontOffset_, count);
        delivered += static_cast<int>(count);
        frontOffset_ += count;
        buffered_ -= count;
        if (frontOffset_ == front.size()) {
            chunks_.pop_front();
            frontOffset_ = 0;
        }
    }
    if (delivered > 0) {
        position_ += delivered;
        lock.unlock();
        changed_.notify_all();
        return delivered;
    }
    return ended_ ? 0 : -1;
}

int ReadAheadStream::position() {
    std::lock_guard<std::mutex> lock(mutex_);
    return position_;
}

}  // namespace Music
