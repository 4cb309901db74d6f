#pragma once

#include <cstddef>
#include <cstdint>

namespace MovaroWinToolkit {

// A readable, seekable byte stream, in the way of a COM IStream: the pictures
// of the album-art code come as one.
class IStream {
public:
    virtual ~IStream() = default;
    // Moves to offset bytes from the start; false on failure.
    virtual bool seek(uint64_t offset) = 0;
    // Reads up to size bytes into buffer and sets bytesRead; false on failure.
    // The end of the stream is a successful read of 0 bytes.
    virtual bool read(void* buffer, std::size_t size, std::size_t& bytesRead) = 0;
};

}  // namespace MovaroWinToolkit
