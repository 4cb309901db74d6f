/*
 * Works out which proxy a request takes, if any, and which hosts skip it. The session's settings
 * come first, apply lays the connection's own over them, and proxyFor and noProxyList turn the
 * outcome into the strings libcurl takes.
 */
#include "net/HttpProxyRoute.h"

#include "platform/SystemProxy.h"
#include "toolkit/ProxyServerList.h"

#include <boost/algorithm/string/predicate.hpp>

namespace MovaroWinToolkit {
namespace {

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

void HttpProxyRoute::apply(const std::optional<uint32_t>& connectionFlags,
                           const std::optional<std::string>& proxyServer,
                           const std::optional<std::string>& bypassList) {
    if (connectionFlags)
        flags_ = *connectionFlags;
    // A present but empty string still replaces the session's value; only an absent one keeps it.
    if (proxyServer)
        server_ = *proxyServer;
    if (bypassList)
        bypass_ = *bypassList;
}

std::string HttpProxyRoute::proxyFor(const std::string& scheme) const {
    if (!(flags_ & platform::SystemProxy::kProxy))
        return std::string();
    return proxyUrl(ProxyServerList::serverFor(server_, scheme));
}

std::string HttpProxyRoute::noProxyList() const {
    std::string list;
    // "a;*.b;<local>" becomes "a,.b". The markers in angle brackets are dropped because libcurl
    // would take them for host names.
    for (std::string entry : ProxyServerList::pieces(bypass_, ";, \t")) {
        if (entry == "<local>" || entry == "<-loopback>")
            continue;
        if (boost::starts_with(entry, "*."))
            entry.erase(0, 1);
        if (!list.empty())
            list += ',';
        list += entry;
    }
    return list;
}

}  // namespace MovaroWinToolkit
