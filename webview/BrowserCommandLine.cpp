/*
 * Collects the engine's start switches and picks the proxy ones from the settings.
 * appendWebViewSwitches gathers the inputs and passes them to appendProxySwitches, which chooses
 * by mode, and then adds the fixed switches. Switches keep the order in which they were appended,
 * and toFlags joins them into one text at the end.
 */
#include "webview/BrowserCommandLine.h"

#include "net/WinInetProxySettings.h"
#include "platform/ErrorText.h"
#include "settings/Settings.h"
#include "toolkit/LogRoute.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/format.hpp>

#include <algorithm>
#include <cctype>

namespace {

// The engine takes its switches as one space-separated text, so a value
// carries no white space (a bypass list "a; b" becomes "a,b").
std::string withoutSpaces(std::string text) {
    // The lambda takes unsigned char because isspace is undefined for negative values, which bytes
    // of non-ASCII text can be where char is signed.
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }),
               text.end());
    return text;
}

}  // namespace

void BrowserCommandLine::AppendSwitch(const std::string& name) {
    switches_.push_back({name, {}});
}

void BrowserCommandLine::AppendSwitchWithValue(const std::string& name, const std::string& value) {
    switches_.push_back({name, withoutSpaces(value)});
}

bool BrowserCommandLine::HasSwitch(const std::string& name) const {
    return std::any_of(switches_.begin(), switches_.end(), [&](const Switch& s) { return s.name == name; });
}

// The first switch of that name wins. An empty result means either no such switch or one without a
// value; HasSwitch tells the two apart.
std::string BrowserCommandLine::GetSwitchValue(const std::string& name) const {
    for (const Switch& s : switches_) {
        if (s.name == name)
            return s.value;
    }
    return {};
}

// A switch "a" without a value followed by "b" with the value "1" gives "--a --b=1".
std::string BrowserCommandLine::toFlags() const {
    std::string flags;
    for (const Switch& s : switches_) {
        if (!flags.empty())
            flags += ' ';
        flags += "--" + s.name;
        if (!s.value.empty())
            flags += "=" + s.value;
    }
    return flags;
}

void BrowserCommandLine::appendWebViewSwitches(BrowserCommandLine& commandLine) {
    Settings& settings = Settings::instance();
    uint32_t mode = settings.getProxyModeWebView();
    WinInetProxySettings system;
    // The system is queried in mode 1 alone; the other modes pass a null pointer that they never
    // look at.
    bool haveSystem = mode == 1 && system.QueryFromSystem();
    // The error is read straight after the query, before another call can replace it.
    uint32_t errorCode = haveSystem ? 0 : platform::lastError();
    appendProxySwitches(commandLine, mode, settings.getCustomProxyURLWebView(), settings.getCustomProxyPortWebView(),
                        haveSystem ? &system : nullptr, errorCode);
    appendFixedSwitches(commandLine);
}

// At most one switch that selects the proxy is appended, held in name and value until the end. In
// mode 1 a configuration script comes before a fixed server, and a fixed server before automatic
// detection. An unknown mode, or system settings with none of these, leaves name empty and selects
// nothing.
void BrowserCommandLine::appendProxySwitches(BrowserCommandLine& commandLine, uint32_t mode,
                                             const std::string& customHost, uint32_t customPort,
                                             const WinInetProxySettings* systemSettings, uint32_t errorCode) {
    const char* tag = "TavrinoClientApp::OnBeforeCommandLineProcessing";
    std::string name;
    std::string value;
    if (mode == 0) {
        name = "no-proxy-server";
    } else if (mode == 2) {
        name = "proxy-server";
        // Host h and port 8080 give "http=h:8080;https=h:8080", the same proxy for both schemes.
        value = (boost::format("http=%1%:%2%;https=%1%:%2%") % customHost % customPort).str();
    } else if (mode == 1) {
        if (!systemSettings) {
            logWarningFormat("%s: failed to query internet options with InternetQueryOption. code=%d, description=%s",
                             tag, static_cast<int>(errorCode), platform::errorText(errorCode).c_str());
            logWarningFormat("%s: will be used proxy-auto-detect flag to determine proxy settings", tag);
            name = "proxy-auto-detect";
        } else {
            if (!systemSettings->autoConfigURL.empty()) {
                name = "proxy-pac-url";
                value = systemSettings->autoConfigURL;
            }
            // The bypass list is a switch of its own, added whichever source is chosen, and it
            // lands ahead of the proxy switch. The system separates entries with semicolons, the
            // engine's switch with commas.
            if (!systemSettings->bypassList.empty()) {
                commandLine.AppendSwitchWithValue("proxy-bypass-list",
                                                  boost::replace_all_copy(systemSettings->bypassList, ";", ","));
            }
            // name is already set when a configuration script was found, which keeps the fixed
            // server from replacing it.
            if (name.empty() && !systemSettings->proxyServer.empty()) {
                name = "proxy-server";
                value = (boost::format("http=%1%;https=%1%") % systemSettings->proxyServer).str();
            }
            if (name.empty() && (systemSettings->autoDiscoveryFlags & 0x3) != 0)
                name = "proxy-auto-detect";
        }
    }
    if (name.empty())
        return;
    if (value.empty())
        commandLine.AppendSwitch(name);
    else
        commandLine.AppendSwitchWithValue(name, value);
}

// Mixed content stays blocked: the program's pages are served over https or
// built in, and letting an https page run http scripts or open insecure web
// sockets would hand a network attacker the page bridge.
void BrowserCommandLine::appendFixedSwitches(BrowserCommandLine& commandLine) {
    commandLine.AppendSwitch("disable-gpu");
}
