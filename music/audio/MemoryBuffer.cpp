#include "music/audio/MemoryBuffer.h"

#include <algorithm>

std::shared_ptr<MemoryBuffer> MemoryBuffer::create(int64_t size, int64_t alignment) {
    return std::shared_ptr<MemoryBuffer>(new MemoryBuffer(std::max<int64_t>(size, 0), std::max<int64_t>(alignment, 1)));
}

MemoryBuffer::MemoryBuffer(int64_t size, int64_t alignment)
    : raw_(new uint8_t[static_cast<size_t>(size + alignment)]()), size_(size) {
    // The first aligned address strictly above the start; it fits in the extra bytes.
    uintptr_t address = reinterpret_cast<uintptr_t>(raw_.get());
    aligned_ = raw_.get() + (alignment - static_cast<int64_t>(address % static_cast<uintptr_t>(alignment)));
}
