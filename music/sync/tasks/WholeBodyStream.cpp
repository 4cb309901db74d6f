#include "music/sync/tasks/WholeBodyStream.h"

namespace Music {

int WholeBodyStream::read(char* buffer, int size) {
    const int result = InputStreamProxy::read(buffer, size);
    // The count starts again at each open: a read that makes it equal to its
    // own bytes is the first of a new attempt.
    if (result > 0 && bytesRead() == static_cast<uint32_t>(result))
        wholeBytes_ = -1;
    else if (result == 0)
        wholeBytes_ = bytesRead();
    return result;
}

void WholeBodyStream::answered() {
    answered_ = true;
    wholeBytes_ = -1;
}

std::optional<uint64_t> WholeBodyStream::sentWhole() const {
    const int64_t bytes = wholeBytes_;
    if (bytes < 0 || answered_)
        return std::nullopt;
    return static_cast<uint64_t>(bytes);
}

}  // namespace Music
