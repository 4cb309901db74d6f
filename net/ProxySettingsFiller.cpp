/*
 * Builds the two proxy parts of the message from the settings store and one query of the session's
 * proxy. The service part is settled first, the web-view part second, and each switch picks the
 * session's values, a custom host and port, or a direct connection. The order matters twice: the
 * web-view step may raise the proxy_configured flag that the service step stored, and credentials
 * held only in memory go to the part that asks first.
 */
#include "net/ProxySettingsFiller.h"

#include "messages/ProxySettingsMessage.pb.h"
#include "net/WinInetProxySettings.h"
#include "settings/Settings.h"

namespace {

using Params = TavrinoMessages::ProxySettingsMessage_ProxyParams;

// These use the notation of WinInetProxySettings::connectionFlags and must keep to it, since the
// session's own flags go into the same message field.
constexpr uint32_t kProxyTypeDirect = 1;
constexpr uint32_t kProxyTypeProxy = 2;

// Port 0 means that no port is given: "proxy" with 8080 becomes "proxy:8080", with 0 it stays
// "proxy".
std::string customServer(const std::string& host, uint32_t port) {
    return host + (port != 0 ? ":" + std::to_string(port) : std::string());
}

// Needs a record that QueryFromSystem has filled; a fresh one would pass its empty strings and
// zero flags on as if they were the session's.
void setSystemValues(Params& params, const WinInetProxySettings& system) {
    params.set_auto_config_url(system.autoConfigURL);
    params.set_auto_discovery_flags(system.autoDiscoveryFlags);
    params.set_connection_flags(system.connectionFlags);
    params.set_bypass_list(system.bypassList);
    params.set_proxy_server(system.proxyServer);
}

// The service's credentials, which the web-view part carries too in mode 1.
// A credential held only in memory is handed out once, so a second call
// finds none.
void setCredentials(Params& params, Settings& settings) {
    const std::string userName = settings.getProxyLogin();
    if (!userName.empty())
        params.set_user_name(userName);
    const std::string password = settings.getProxyPassword();
    if (!password.empty())
        params.set_password(password);
    if (settings.isRememberProxyCredentials())
        params.set_remember_credentials(true);
    // A setting that was never stored counts as false, and the field is written only for a stored
    // true.
    const std::optional<bool> doNotAsk = settings.serviceProxyAuthDoNotAsk.load();
    if (doNotAsk.value_or(false))
        params.set_do_not_ask_again(true);
}

}  // namespace

void fillProxySettingsMessage(TavrinoMessages::ProxySettingsMessage& message) {
    Settings& settings = Settings::instance();
    message.clear_proxy_configured();
    message.clear_service_proxy();
    WinInetProxySettings system;
    // Queried ahead of both switches, so that the two parts cannot describe different states of
    // the session.
    const bool systemRead = system.QueryFromSystem();

    switch (settings.getProxyMode()) {
    case 1:
        message.set_proxy_configured(systemRead);
        // When the session cannot be read, the service part stays absent and no credentials are
        // taken from the store.
        if (systemRead) {
            Params& params = *message.mutable_service_proxy();
            setSystemValues(params, system);
            setCredentials(params, settings);
        }
        break;
    case 2: {
        message.set_proxy_configured(true);
        Params& params = *message.mutable_service_proxy();
        params.set_proxy_server(customServer(settings.getCustomProxyURL(), settings.getCustomProxyPort()));
        params.set_connection_flags(kProxyTypeProxy);
        setCredentials(params, settings);
        break;
    }
    default: {
        message.set_proxy_configured(false);
        // mutable_service_proxy creates the part, so a direct connection is told by a part with
        // empty values and not by a missing one.
        Params& params = *message.mutable_service_proxy();
        params.set_auto_config_url("");
        params.set_auto_discovery_flags(0);
        params.set_bypass_list("");
        params.set_connection_flags(0);
        params.set_proxy_server("");
        break;
    }
    }

    message.clear_webview_proxy();
    switch (settings.getProxyModeWebView()) {
    case 1:
        // When the query failed, the web-view part stays absent and the flag keeps what the
        // service step stored.
        if (systemRead) {
            message.set_proxy_configured(true);
            Params& params = *message.mutable_webview_proxy();
            setSystemValues(params, system);
            setCredentials(params, settings);
        }
        break;
    case 2: {
        Params& params = *message.mutable_webview_proxy();
        params.set_proxy_server(
            customServer(settings.getCustomProxyURLWebView(), settings.getCustomProxyPortWebView()));
        params.set_connection_flags(kProxyTypeProxy);
        break;
    }
    default: {
        Params& params = *message.mutable_webview_proxy();
        params.set_proxy_server("");
        params.set_connection_flags(kProxyTypeDirect);
        break;
    }
    }
}
