#pragma once

namespace WebDav {

class Request;

// Which connection header lines a request carries. Any other value sends none.
enum KeepAliveMode : int {
    NoConnectionHeaders = 0,
    KeepConnection = 1,          // "Connection: keep-alive", "Keep-Alive: timeout=N"
    KeepWhileSessionAlive = 2,   // the same, and sent only while the session is alive
    CloseConnection = 3,         // "Connection: close"
    CloseAnnouncingTimeout = 4,  // "Connection: close", "Keep-Alive: timeout=N"
};

// How a sender sends one request.
struct RequestOptions {
    int keepAliveMode = NoConnectionHeaders;
    int keepAliveTimeoutSeconds = 20;  // announced as N, and half of it spaces the heartbeat
    int attempts = 3;
};

// Puts the connection header lines of the options' mode into the request.
void addKeepAliveHeaders(Request& request, const RequestOptions& options);

}  // namespace WebDav
