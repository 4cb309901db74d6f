#include "music/sync/tasks/WholeBodyStream.h"

#include <utility>

namespace Music {

WholeBodyStream::WholeBodyStream(std::shared_ptr<MV::InputStream> body) : body_(std::move(body)) {}

bool WholeBodyStream::open() {
    bytes_ = 0;
    return body_->open();
}

void WholeBodyStream::close() {
    body_->close();
}

int WholeBodyStream::read(char* buffer, int size) {
    const int result = body_->read(buffer, size);
    if (result > 0) {
        if (bytes_ == 0)
            wholeBytes_ = -1;
        bytes_ += static_cast<uint64_t>(result);
    } else if (result == 0) {
        wholeBytes_ = static_cast<int64_t>(bytes_.load());
    }
    return result;
}

int WholeBodyStream::position() {
    return body_->position();
}

std::optional<uint64_t> WholeBodyStream::sentWhole() const {
    const int64_t bytes = wholeBytes_;
    if (bytes < 0)
        return std::nullopt;
    return static_cast<uint64_t>(bytes);
}

}  // namespace Music
