/*
 * Picks a proxy server in one pass over the pieces of a list, keeping the first bare entry as the
 * fallback for schemes without an entry of their own.
 */
#include "toolkit/ProxyServerList.h"

#include <boost/algorithm/string/predicate.hpp>

namespace MovaroWinToolkit {

std::string ProxyServerList::serverFor(const std::string& list, const std::string& scheme) {
    std::string common;
    for (const std::string& entry : pieces(list, "; \t")) {
        std::string::size_type equals = entry.find('=');
        if (equals == std::string::npos) {
            if (common.empty())
                common = entry;
            continue;
        }
        // With "b:8080;http=a:80", "HTTP" gives "a:80" whatever its case, while "https" matches
        // nothing and gets "b:8080".
        if (boost::iequals(entry.substr(0, equals), scheme))
            return entry.substr(equals + 1);
    }
    return common;
}

std::vector<std::string> ProxyServerList::pieces(const std::string& text, const char* delimiters) {
    std::vector<std::string> result;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find_first_of(delimiters, start);
        if (end == std::string::npos)
            end = text.size();
        // Adjacent delimiters, as in "a; b", leave an empty stretch that is skipped.
        if (end > start)
            result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace MovaroWinToolkit
