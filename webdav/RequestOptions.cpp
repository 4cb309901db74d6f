/*
 * Turns a keep-alive mode into Connection and Keep-Alive headers through setHeader, which replaces
 * earlier values of the same name.
 */
#include "webdav/RequestOptions.h"

#include "webdav/Request.h"

#include <boost/format.hpp>

namespace WebDav {

void addKeepAliveHeaders(Request& request, const RequestOptions& options) {
    const std::string timeout = (boost::format("timeout=%d") % options.keepAliveTimeoutSeconds).str();
    switch (options.keepAliveMode) {
    case KeepConnection:
    case KeepWhileSessionAlive:
        request.setHeader("Connection", "keep-alive");
        request.setHeader("Keep-Alive", timeout);
        break;
    // Only Connection is written, so a Keep-Alive header set earlier stays in the request.
    case CloseConnection:
        request.setHeader("Connection", "close");
        break;
    case CloseAnnouncingTimeout:
        request.setHeader("Connection", "close");
        request.setHeader("Keep-Alive", timeout);
        break;
    // NoConnectionHeaders and unknown values leave the headers untouched.
    default:
        break;
    }
}

}  // namespace WebDav
