#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace Music {

// The room on disk that the read-ahead buffers of one sync share for their
// scratch files: at most a bound of bytes together, and never so much that
// the disk keeps less than a margin free, since the program's other writes
// (its settings, its database, the watch's record) go to the same disk. A
// buffer takes room before it writes and gives it back when its file goes.
// Any thread may use it.
class ScratchSpace {
public:
    ScratchSpace(uint64_t capacity, uint64_t margin) : capacity_(capacity), margin_(margin) {}

    ScratchSpace(const ScratchSpace&) = delete;
    ScratchSpace& operator=(const ScratchSpace&) = delete;

    // Takes the bytes when they fit within the bound and the disk, which has
    // freeOnDisk bytes free (empty when it cannot tell), keeps its margin
    // once they are written.
    bool take(uint64_t bytes, std::optional<uint64_t> freeOnDisk);
    void giveBack(uint64_t bytes);
    // Some bytes fit within the bound.
    bool hasRoom() const;
    uint64_t held() const;
    // The most bytes held at once.
    uint64_t peak() const;
    uint64_t capacity() const { return capacity_; }

private:
    const uint64_t capacity_;
    const uint64_t margin_;
    mutable std::mutex mutex_;
    uint64_t held_ = 0;
    uint64_t peak_ = 0;
};

}  // namespace Music
