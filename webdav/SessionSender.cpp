/*
 * Gives session requests their keep-alive defaults and ends a session with a closing HEAD.
 */
#include "webdav/SessionSender.h"

namespace WebDav {

RequestOptions Connection::SessionSender::defaultOptions() const {
    return RequestOptions{KeepConnection, 20, 3};
}

void Connection::SessionSender::endSession() {
    headOfMusicRoot(CloseConnection);
}

}  // namespace WebDav
