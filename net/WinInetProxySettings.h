#pragma once

#include <cstdint>
#include <string>

namespace MovaroWinToolkit {
class HttpConnection;
}

// A snapshot of the session's proxy configuration in the per-connection
// notation the program hands to its HTTP connections, its web views and the
// sync service. connectionFlags: 1 direct, 2 proxy, 4 auto-configuration
// script, 8 auto-detection. The flag words mean something only after a
// successful QueryFromSystem.
class WinInetProxySettings {
public:
    std::string proxyServer;
    std::string autoConfigURL;
    uint32_t autoDiscoveryFlags = 0;
    uint32_t connectionFlags = 0;
    std::string bypassList;

    // Fills the record from the session's settings (platform::SystemProxy);
    // false, with the record left as it was, when they cannot be read. The
    // session has no auto-configuration script or detection, so autoConfigURL
    // comes back empty and autoDiscoveryFlags 0.
    bool QueryFromSystem();
};

// Sets the connection's proxy from the web-view proxy settings: mode 0
// ("ProxyModeWebView" absent or out of range) clears it, mode 1 takes the
// session's settings, mode 2 the custom host and port; modes 1 and 2 add the
// web-view proxy credentials when there are any.
void applyWebViewProxySettings(MovaroWinToolkit::HttpConnection& connection);
