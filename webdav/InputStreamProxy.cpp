/*
 * Forwards open, close, read and position to the wrapped stream and counts the bytes on the side;
 * each open starts the count at zero, so a repeated upload does not add to the one before.
 */
#include "webdav/InputStreamProxy.h"

namespace WebDav {

std::shared_ptr<InputStreamProxy> InputStreamProxy::create(const std::shared_ptr<MV::InputStream>& inner) {
    if (!inner)
        return nullptr;
    if (auto proxy = std::dynamic_pointer_cast<InputStreamProxy>(inner))
        return proxy;
    return std::make_shared<InputStreamProxy>(inner);
}

InputStreamProxy::InputStreamProxy(std::shared_ptr<MV::InputStream> inner) : inner_(std::move(inner)) {}

bool InputStreamProxy::open() {
    bytesRead_ = 0;
    return inner_->open();
}

void InputStreamProxy::close() {
    inner_->close();
}

int InputStreamProxy::read(char* buffer, int size) {
    const int result = inner_->read(buffer, size);
    // Cast to unsigned, a -1 would add 4294967295.
    if (result > 0)
        bytesRead_ += static_cast<uint32_t>(result);
    return result;
}

int InputStreamProxy::position() {
    return inner_->position();
}

}  // namespace WebDav
