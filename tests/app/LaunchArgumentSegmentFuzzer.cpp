// libFuzzer entry point: the segment's bytes come from another process that
// may have died while writing them, so the reader must take any bytes.
#include "app/LaunchArgumentSegment.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

void readSegment(const std::string& bytes) {
    if (std::optional<std::string> argument = LaunchArgumentSegment::read(bytes)) {
        // An argument ends at its first 0 byte and fits in the segment.
        if (argument->find('\0') != std::string::npos || argument->size() >= LaunchArgumentSegment::SegmentSize)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    readSegment(bytes);
    // Also as the start of a segment of the right size, so that the search
    // reaches past the size check without a corpus.
    bytes.resize(LaunchArgumentSegment::SegmentSize, '\0');
    readSegment(bytes);
    return 0;
}
