#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The session's proxy configuration, read from the conventional environment
// variables (http_proxy, https_proxy, no_proxy) and written in the notation of
// the per-connection Internet options the program was designed around:
//
// - proxyServer: "host:port" when one proxy serves both schemes, otherwise
//   "http=host:port;https=host:port" with the entries that are set;
// - bypassList: the no_proxy entries joined by ";", a leading "." written "*.";
// - flags: kDirect alone without a proxy, kDirect | kProxy with one.
//
// Credentials written into a proxy variable are not carried: the program asks
// for proxy credentials itself and never passes them around in server strings.
// Proxy auto-configuration scripts have no environment form and are not read.
class SystemProxy {
public:
    static constexpr uint32_t kDirect = 1;
    static constexpr uint32_t kProxy = 2;

    struct Snapshot {
        std::string proxyServer;
        std::string bypassList;
        uint32_t flags = kDirect;
    };

    // The current configuration; empty when a proxy variable is set but is not
    // an http proxy address ([http://][user[:password]@]host[:port][/]).
    static std::optional<Snapshot> query();

    // One proxy address reduced to "host:port" (or "host" without a port);
    // empty when the text is not an http proxy address.
    static std::optional<std::string> serverFromUrl(const std::string& text);
};

}  // namespace platform
