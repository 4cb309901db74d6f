#include "webdav/InternalSession.h"

#include "webdav/NativeAPI.h"
#include "webdav/SessionSender.h"

namespace WebDav {

Connection::InternalSession::InternalSession(const std::shared_ptr<SharedData>& shared,
                                             const std::shared_ptr<SessionSender>& sender)
    : shared_(shared), sender_(sender) {}

Connection::InternalSession::~InternalSession() {
    std::lock_guard<std::recursive_mutex> lock(shared_->requestLock);
    if (sender_->closesAtEnd())
        close();
    // A ping that is already on its way would otherwise find the session
    // alive and schedule the next one, keeping the sender for ever.
    sender_->endHeartbeat();
}

std::shared_ptr<RequestsSender> Connection::InternalSession::sender() {
    return sender_;
}

void Connection::InternalSession::close() {
    std::lock_guard<std::recursive_mutex> lock(shared_->requestLock);
    sender_->endSession();
    shared_->nativeApi->reset();
}

}  // namespace WebDav
