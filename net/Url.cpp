#include "net/Url.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/regex.hpp>

namespace MovaroWinToolkit {

bool Url::Parse(const std::string& url) {
    scheme.reset();
    host.reset();
    port.reset();
    path.reset();

    // Up to five port digits: every TCP port, the value is checked below.
    // Boost's matcher keeps its state on the heap: the standard library's
    // recurses once per character and overflows the stack on a long URL.
    static const boost::regex pattern("^([^:]+)://([^:/?#]+)(?::(\\d{1,5}))?([/?#].*)?$");
    boost::smatch match;
    try {
        if (!boost::regex_match(url, match, pattern))
            return false;
    } catch (const std::runtime_error&) {
        return false;
    }

    if (match.length(1) > 0)
        scheme = match.str(1);
    if (match.length(2) > 0)
        host = match.str(2);
    if (match.length(4) > 0)
        path = match.str(4);

    if (match.length(3) > 0) {
        unsigned long value = std::stoul(match.str(3));
        if (value > 65535)
            return false;
        port = static_cast<unsigned>(value);
    } else if (scheme) {
        if (boost::iequals(*scheme, "http"))
            port = 80;
        else if (boost::iequals(*scheme, "https"))
            port = 443;
    }
    return scheme && host && port;
}

}  // namespace MovaroWinToolkit
