#pragma once

#include <optional>
#include <string>

namespace MovaroWinToolkit {

// The parts of an absolute URL that a connection needs: scheme, host, port and
// the path (with its query and fragment). Each parse starts from scratch.
class Url {
public:
    std::optional<std::string> scheme;
    std::optional<std::string> host;
    std::optional<unsigned> port;
    std::optional<std::string> path;

    // Fills the parts and tells whether the URL can be connected to: true only
    // when scheme, host and port are all known. Without an explicit port, "http"
    // gets 80 and "https" 443 (either spelled in any case); other schemes get
    // none. The host ends at ":", "/", "?" or "#", and the path is everything
    // after it, so "http://host?a=1" has the host "host" and the path "?a=1".
    bool Parse(const std::string& url);
};

}  // namespace MovaroWinToolkit
