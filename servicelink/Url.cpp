/*
 * Splits a URL into scheme, host, port and path with one regular expression, and supplies the
 * default port for http and https.
 */
#include "servicelink/Url.h"

#include <boost/algorithm/string/predicate.hpp>

#include <regex>

namespace MovaroWinToolkit {

bool Url::Parse(const std::string& url) {
    scheme.reset();
    host.reset();
    port.reset();
    path.reset();

    // Up to five port digits: every TCP port, the value is checked below.
    static const std::regex pattern("^([^:]+)://([^:/?#]+)(?::(\\d{1,5}))?([/?#].*)?$");
    std::smatch match;
    if (!std::regex_match(url, match, pattern))
        return false;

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
