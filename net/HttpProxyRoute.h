#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace MovaroWinToolkit {

// The proxy a connection's request goes through. It starts from the session's
// own proxy settings (platform::SystemProxy), as a session opened with the
// preconfigured settings does, and the connection's proxy parameters replace
// the parts they carry. Server and bypass lists use the per-connection
// notation: "host:port" or "http=host:port;https=host:port", and "a;*.b;<local>".
class HttpProxyRoute {
public:
    // The session's settings; direct when they cannot be read.
    static HttpProxyRoute fromSystem();

    void apply(const std::optional<uint32_t>& connectionFlags, const std::optional<std::string>& proxyServer,
               const std::optional<std::string>& bypassList);

    // "http://host:port" of the proxy for the URL scheme ("http" or "https"),
    // or empty to connect directly. A proxy named without a port gets 80.
    std::string proxyFor(const std::string& scheme) const;
    // The bypass list for libcurl: host names and domain suffixes joined by
    // ",". "<local>" (names without a dot) has no equivalent and is left out.
    std::string noProxyList() const;

private:
    uint32_t flags_ = 1;
    std::string server_;
    std::string bypass_;
};

}  // namespace MovaroWinToolkit
