#pragma once

#include "webdav/BasicSender.h"

namespace WebDav {

// The sender of a session: every request asks the watch to keep the HTTP
// connection open.
class Connection::SessionSender : public Connection::BasicSender {
public:
    using BasicSender::BasicSender;

    // Keep-alive, 20 s, 3 attempts.
    RequestOptions defaultOptions() const override;

    // Asks the watch to close the HTTP connection: a HEAD of "/personal"
    // with "Connection: close", sent once; the outcome does not matter.
    void endSession();
    // Whether the session's end also closes the watch's HTTP connection and
    // resets the transport, or only stops the heartbeat.
    virtual bool closesAtEnd() const = 0;
};

// The sender of the connection's current session, which serves the view of
// the watch's library.
class Connection::DefaultSessionSender : public Connection::SessionSender {
public:
    using SessionSender::SessionSender;

    bool closesAtEnd() const override { return false; }
};

// The sender of a sync run's session.
class Connection::TransferSessionSender : public Connection::SessionSender {
public:
    using SessionSender::SessionSender;

    bool closesAtEnd() const override { return true; }
};

}  // namespace WebDav
