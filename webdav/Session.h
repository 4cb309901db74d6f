#pragma once

#include <memory>

namespace WebDav {

class RequestsSender;

// A keep-alive session with the watch, opened from a connection.
class Session {
public:
    virtual ~Session() = default;

    virtual std::shared_ptr<RequestsSender> sender() = 0;
    // Asks the watch to close the HTTP connection and resets the transport.
    virtual void close() = 0;
};

}  // namespace WebDav
