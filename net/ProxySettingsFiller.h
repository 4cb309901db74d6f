#pragma once

namespace TavrinoMessages {
class ProxySettingsMessage;
}

// Fills the message the sync service gets on the ProxySettings role from the
// proxy settings of the store: the service's proxy (mode "ProxyMode") with its
// credentials, and the web views' proxy (mode "ProxyModeWebView"). Reads the
// session's proxy settings once. The locale is left to the caller.
void fillProxySettingsMessage(TavrinoMessages::ProxySettingsMessage& message);
