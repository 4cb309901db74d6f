/*
 * Serves bytes from memory or endless zeros as input streams, counting opens and closes for the
 * memory one.
 */
#include "tests/support/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace testsupport {

MemoryStream::MemoryStream(std::string bytes, int chunk, long long failAt)
    : bytes_(std::move(bytes)), chunk_(chunk), failAt_(failAt) {}

bool MemoryStream::open() {
    ++opens_;
    // Reopening rewinds, so the same bytes can be read again.
    position_ = 0;
    return true;
}

void MemoryStream::close() {
    ++closes_;
}

int MemoryStream::read(char* buffer, int size) {
    // Checked only before a piece: with chunk 3 and failAt 5, two full reads deliver 6 bytes and
    // the third fails.
    if (failAt_ >= 0 && static_cast<long long>(position_) >= failAt_)
        return -1;
    const std::size_t count =
        std::min({static_cast<std::size_t>(size), static_cast<std::size_t>(chunk_), bytes_.size() - position_});
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return static_cast<int>(count);
}

int EndlessStream::read(char* buffer, int size) {
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    return size;
}

}  // namespace testsupport
