#pragma once

#include <cstdint>
#include <memory>

// An aligned block of memory for the SBC encoder; freed when its last holder
// lets go.
class MemoryBuffer {
public:
    // size bytes whose address is a multiple of alignment (at least 1).
    static std::shared_ptr<MemoryBuffer> create(int64_t size, int64_t alignment);

    uint8_t* aligned() const { return aligned_; }
    int64_t size() const { return size_; }

private:
    MemoryBuffer(int64_t size, int64_t alignment);

    std::unique_ptr<uint8_t[]> raw_;
    uint8_t* aligned_;
    int64_t size_;
};
