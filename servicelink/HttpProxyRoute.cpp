/*
 * Holds proxy settings as flags, a server list and a bypass list, and turns them into a proxy URL
 * for one scheme and a comma-separated list of exceptions. The settings start from the system's
 * and can then be overridden one by one; the lists are parsed anew at each request.
 */
#include "servicelink/HttpProxyRoute.h"

#include "platform/SystemProxy.h"

#include <boost/algorithm/string/predicate.hpp>

#include <vector>

namespace MovaroWinToolkit {
namespace {

// Empty pieces are skipped, so "a;; b" split at semicolons and blanks gives just "a" and "b".
std::vector<std::string> pieces(const std::string& text, const char* delimiters) {
    std::vector<std::string> result;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find_first_of(delimiters, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::string proxyUrl(std::string server) {
    if (boost::istarts_with(server, "http://"))
        server.erase(0, 7);
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    if (server.empty())
        return std::string();
    std::string::size_type hostEnd = server.front() == '[' ? server.find(']') : 0;
    if (hostEnd == std::string::npos)
        return std::string();
    if (server.find(':', hostEnd) == std::string::npos)
        server += ":80";
    return "http://" + server;
}

}  // namespace

HttpProxyRoute HttpProxyRoute::fromSystem() {
    HttpProxyRoute route;
    if (std::optional<platform::SystemProxy::Snapshot> system = platform::SystemProxy::query()) {
        route.flags_ = system->flags;
        route.server_ = system->proxyServer;
        route.bypass_ = system->bypassList;
    }
    return route;
}

// An absent value keeps the present setting, while an empty string that is given clears it.
void HttpProxyRoute::apply(const std::optional<uint32_t>& connectionFlags,
                           const std::optional<std::string>& proxyServer,
                           const std::optional<std::string>& bypassList) {
    if (connectionFlags)
        flags_ = *connectionFlags;
    if (proxyServer)
        server_ = *proxyServer;
    if (bypassList)
        bypass_ = *bypassList;
}

std::string HttpProxyRoute::proxyFor(const std::string& scheme) const {
    if (!(flags_ & platform::SystemProxy::kProxy))
        return std::string();
    std::string common;
    bool perScheme = false;
    for (const std::string& entry : pieces(server_, "; \t")) {
        std::string::size_type equals = entry.find('=');
        if (equals == std::string::npos) {
            if (common.empty())
                common = entry;
            continue;
        }
        perScheme = true;
        if (boost::iequals(entry.substr(0, equals), scheme))
            return proxyUrl(entry.substr(equals + 1));
    }
    // A list of per-scheme entries without one for this scheme goes direct.
    return perScheme && common.empty() ? std::string() : proxyUrl(common);
}

std::string HttpProxyRoute::noProxyList() const {
    std::string list;
    for (std::string entry : pieces(bypass_, ";, \t")) {
        // These markers are rules and not host names, so they have no place in the list.
        if (entry == "<local>" || entry == "<-loopback>")
            continue;
        // "*.lan" becomes ".lan", a suffix; other patterns pass unchanged.
        if (boost::starts_with(entry, "*."))
            entry.erase(0, 1);
        if (!list.empty())
            list += ',';
        list += entry;
    }
    return list;
}

}  // namespace MovaroWinToolkit
