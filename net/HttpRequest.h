#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace MovaroWinToolkit {

// One request of an HttpConnection; the connection copies it when it starts.
struct HttpRequest {
    std::string method = "POST";
    // Absolute http or https URL (see Url::Parse).
    std::string url;
    // Sent as is; may be empty.
    std::string body;
    // The agent name used when the headers carry no "User-Agent".
    std::string userAgent;
    // Cookie text sent with the request; empty sends none.
    std::string ssoCookie;
    // Sent in the map's order.
    std::map<std::string, std::string> headers;
    // The longest response body taken, in bytes; 0 takes any. A longer one
    // ends the request as a failure, and none of it is kept.
    size_t responseLimit = 0;
};

}  // namespace MovaroWinToolkit
