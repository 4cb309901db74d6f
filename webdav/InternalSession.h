#pragma once

#include "webdav/Connection.h"
#include "webdav/Session.h"

#include <memory>

namespace WebDav {

// A session of a connection, over its own sender.
class Connection::InternalSession : public Session {
public:
    InternalSession(const std::shared_ptr<SharedData>& shared, const std::shared_ptr<SessionSender>& sender);
    // Waits for a running send. A transfer session then closes (as close());
    // any session stops its sender's heartbeat for good.
    ~InternalSession() override;

    std::shared_ptr<RequestsSender> sender() override;
    void close() override;

private:
    std::shared_ptr<SharedData> shared_;
    std::shared_ptr<SessionSender> sender_;
};

}  // namespace WebDav
