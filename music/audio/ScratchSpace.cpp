/*
 * A locked counter of reserved bytes that grants a request whole or not at all.
 */
#include "music/audio/ScratchSpace.h"

#include <algorithm>

namespace Music {

bool ScratchSpace::take(uint64_t bytes, std::optional<uint64_t> freeOnDisk) {
    // Testing the margin first keeps the unsigned subtraction from wrapping. With 150 free and a
    // margin of 100, 50 bytes fit and 60 do not.
    if (!freeOnDisk || *freeOnDisk < margin_ || *freeOnDisk - margin_ < bytes)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_ > capacity_ || capacity_ - held_ < bytes)
        return false;
    held_ += bytes;
    peak_ = std::max(peak_, held_);
    return true;
}

void ScratchSpace::giveBack(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clamped, so returning too much yields 0 instead of wrapping.
    held_ -= std::min(held_, bytes);
}

bool ScratchSpace::hasRoom() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A hint: take may still refuse a larger request or a nearly full disk.
    return held_ < capacity_;
}

uint64_t ScratchSpace::held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

uint64_t ScratchSpace::peak() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
}

}  // namespace Music
