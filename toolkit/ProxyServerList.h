#pragma once

#include <string>
#include <vector>

namespace MovaroWinToolkit {

// The proxy-server lists of the per-connection notation, which the session's
// settings, the stored custom proxy and the sync service all use: one
// "host:port" for every scheme, or "scheme=host:port" entries, separated by
// ";" or blanks. Both HTTP stacks choose their proxy with it.
class ProxyServerList {
public:
    // The server the list names for a URL scheme ("http" or "https"), as
    // written: the scheme's own entry wins over a common one; empty when the
    // list names neither.
    static std::string serverFor(const std::string& list, const std::string& scheme);

    // The non-empty pieces of a text cut at any of the delimiters.
    static std::vector<std::string> pieces(const std::string& text, const char* delimiters);
};

}  // namespace MovaroWinToolkit
