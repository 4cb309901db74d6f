#pragma once

#include <cstdint>
#include <string>
#include <vector>

class WinInetProxySettings;

// The switches the browser engine starts with, in the order appended, and
// the rules that choose them: the web-view proxy ("ProxyModeWebView" 0 none,
// 1 the system's settings, 2 the custom proxy) and the fixed switches.
class BrowserCommandLine {
public:
    struct Switch {
        std::string name;
        std::string value;
    };

    void AppendSwitch(const std::string& name);
    void AppendSwitchWithValue(const std::string& name, const std::string& value);
    bool HasSwitch(const std::string& name) const;
    std::string GetSwitchValue(const std::string& name) const;
    const std::vector<Switch>& switches() const { return switches_; }
    // "--name" or "--name=value", separated by spaces.
    std::string toFlags() const;

    // The proxy switch of the mode and the fixed switches, from the settings
    // and the session's proxy configuration.
    static void appendWebViewSwitches(BrowserCommandLine& commandLine);
    // The same rules on given inputs; systemSettings is null when the
    // system's settings could not be read (errorCode says why).
    static void appendProxySwitches(BrowserCommandLine& commandLine, uint32_t mode, const std::string& customHost,
                                    uint32_t customPort, const WinInetProxySettings* systemSettings,
                                    uint32_t errorCode);
    static void appendFixedSwitches(BrowserCommandLine& commandLine);

private:
    std::vector<Switch> switches_;
};
