/*
 * Turns the session's proxy into the record's fields and applies the web-view proxy choice to one
 * HTTP connection. applyWebViewProxySettings collects each parameter as an optional, fills them
 * from a fresh query or from the custom host and port, and passes them on in a single
 * SetProxyParams call; what the chosen mode does not supply stays unset.
 */
#include "net/WinInetProxySettings.h"

#include "net/HttpConnection.h"
#include "platform/SystemProxy.h"
#include "settings/Settings.h"
#include "toolkit/TextConversion.h"

namespace {

constexpr uint32_t kWinInetProxyTypeProxy = 2;

// Lets a missing credential reach the connection as unset instead of as an empty string.
std::optional<std::string> unlessEmpty(const std::wstring& text) {
    if (text.empty())
        return std::nullopt;
    return MovaroWinToolkit::Utf16ToUtf8(text);
}

}  // namespace

bool WinInetProxySettings::QueryFromSystem() {
    std::optional<platform::SystemProxy::Snapshot> system = platform::SystemProxy::query();
    if (!system)
        return false;
    proxyServer = system->proxyServer;
    // Reset by hand because the snapshot has no such value and the record may still hold one.
    autoConfigURL.clear();
    autoDiscoveryFlags = 0;
    connectionFlags = system->flags;
    bypassList = system->bypassList;
    return true;
}

void applyWebViewProxySettings(MovaroWinToolkit::HttpConnection& connection) {
    Settings& settings = Settings::instance();
    const uint32_t mode = settings.getProxyModeWebView();
    // Returns before the credentials are read, so those held only in memory are not used up.
    if (mode == 0) {
        connection.ClearProxyParams();
        return;
    }
    // In-memory credentials are handed out once, to this connection.
    const std::optional<std::string> userName = unlessEmpty(settings.getProxyLoginWebView());
    const std::optional<std::string> password = unlessEmpty(settings.getProxyPasswordWebView());

    std::optional<std::string> autoConfigURL;
    std::optional<std::string> bypassList;
    std::optional<std::string> proxyServer;
    std::optional<uint32_t> autoDiscoveryFlags;
    std::optional<uint32_t> connectionFlags;
    if (mode == 1) {
        WinInetProxySettings system;
        // If the query fails, the five settings stay unset and only the credentials are passed on.
        if (system.QueryFromSystem()) {
            autoConfigURL = system.autoConfigURL;
            autoDiscoveryFlags = system.autoDiscoveryFlags;
            connectionFlags = system.connectionFlags;
            bypassList = system.bypassList;
            proxyServer = system.proxyServer;
        }
    } else {
        const uint32_t port = settings.getCustomProxyPortWebView();
        proxyServer = settings.getCustomProxyURLWebView() + (port != 0 ? ":" + std::to_string(port) : std::string());
        connectionFlags = kWinInetProxyTypeProxy;
    }
    connection.SetProxyParams(autoConfigURL, bypassList, proxyServer, autoDiscoveryFlags, connectionFlags, userName,
                              password);
}
