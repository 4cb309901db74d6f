/*
 * Checks how proxy settings become command-line switches for the web view, first with values
 * handed in directly and then with values read from the stored settings. The table compares the
 * complete flag text, so a superfluous switch or a changed order fails as well as a missing one.
 * The fixed switches are appended after the proxy ones, which is why the expected texts end in the
 * same flag. The logging test reads its lines from a fake service, which must be running before
 * the switches are appended.
 */
#include "net/WinInetProxySettings.h"
#include "platform/ErrorText.h"
#include "settings/Settings.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/TestSupport.h"
#include "webview/BrowserCommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Holds plain literals to keep the table rows short; the test copies them into the real settings
// type.
struct SystemProxy {
    const char* autoConfigURL;
    const char* proxyServer;
    const char* bypassList;
    uint32_t autoDiscoveryFlags;
};

struct SwitchCase {
    const char* what;
    uint32_t mode;
    std::optional<SystemProxy> system;  // absent: the system's settings could not be read
    const char* expectedFlags;
};

// Mode 1 follows the system: a script address wins over a server, and the bypass list is added
// independently of both, with semicolons turned into commas and blanks dropped. Discovery flags 1
// and 2 each switch detection on, while 4 does not. Mode 2 uses the custom host and port that the
// loop passes in, and an unknown mode adds no proxy switch.
const SwitchCase kCases[] = {
    {"mode 0", 0, std::nullopt, "--no-proxy-server --disable-gpu"},
    {"mode 2", 2, std::nullopt, "--proxy-server=http=proxy.lan:3128;https=proxy.lan:3128 --disable-gpu"},
    {"unknown mode", 7, std::nullopt, "--disable-gpu"},
    {"system unreadable", 1, std::nullopt, "--proxy-auto-detect --disable-gpu"},
    {"system: script and server", 1, SystemProxy{"http://wpad/proxy.pac", "sys:8080", "", 0},
     "--proxy-pac-url=http://wpad/proxy.pac --disable-gpu"},
    {"system: script, server and bypass list", 1,
     SystemProxy{"http://wpad/proxy.pac", "sys:8080", "*.local;10.0.0.1", 0},
     "--proxy-bypass-list=*.local,10.0.0.1 --proxy-pac-url=http://wpad/proxy.pac --disable-gpu"},
    {"system: server", 1, SystemProxy{"", "sys:8080", "", 0}, "--proxy-server=http=sys:8080;https=sys:8080 --disable-gpu"},
    {"system: auto-discovery bit 0", 1, SystemProxy{"", "", "", 1}, "--proxy-auto-detect --disable-gpu"},
    {"system: auto-discovery bit 1", 1, SystemProxy{"", "", "", 2}, "--proxy-auto-detect --disable-gpu"},
    {"system: other discovery bits", 1, SystemProxy{"", "", "", 4}, "--disable-gpu"},
    {"system: nothing but a bypass list", 1, SystemProxy{"", "", "a.example; b.example", 0},
     "--proxy-bypass-list=a.example,b.example --disable-gpu"},
};

TEST(BrowserCommandLineTest, ProxySwitchesByModeAndSystemSettings) {
    for (const SwitchCase& c : kCases) {
        BrowserCommandLine commandLine;
        WinInetProxySettings system;
        if (c.system) {
            system.autoConfigURL = c.system->autoConfigURL;
            system.proxyServer = c.system->proxyServer;
            system.bypassList = c.system->bypassList;
            system.autoDiscoveryFlags = c.system->autoDiscoveryFlags;
        }
        // A null pointer says that the system's settings could not be read, and the last argument
        // is the error code to go with it.
        BrowserCommandLine::appendProxySwitches(commandLine, c.mode, "proxy.lan", 3128, c.system ? &system : nullptr,
                                                5);
        BrowserCommandLine::appendFixedSwitches(commandLine);
        EXPECT_EQ(commandLine.toFlags(), c.expectedFlags) << c.what;
    }
}

TEST(BrowserCommandLineTest, UnreadableSystemSettingsAreLoggedBeforeFallingBackToAutoDetection) {
    testpeers::FakeSyncService service;
    ASSERT_TRUE(service.start());
    BrowserCommandLine commandLine;
    BrowserCommandLine::appendProxySwitches(commandLine, 1, "", 0, nullptr, platform::WinError::AccessDenied);
    const std::string tag = "TavrinoClientApp::OnBeforeCommandLineProcessing: ";
    const std::string first = tag + "failed to query internet options with InternetQueryOption. code=5, description=" +
                              platform::errorText(platform::WinError::AccessDenied);
    const std::string second = tag + "will be used proxy-auto-detect flag to determine proxy settings";
    // The lines are awaited because they may reach the service after the call has returned.
    // Indexing then works on one copy of the list.
    ASSERT_TRUE(testsupport::waitFor([&] { return service.logLines().size() >= 2; }));
    auto lines = service.logLines();
    EXPECT_EQ(lines[0].text, first);
    EXPECT_EQ(lines[0].type, 1);
    EXPECT_EQ(lines[1].text, second);
    EXPECT_TRUE(commandLine.HasSwitch("proxy-auto-detect"));
}

// The last check shows that switches were appended at all; without it, an empty command line would
// pass the first two.
TEST(BrowserCommandLineTest, MixedContentStaysBlocked) {
    BrowserCommandLine commandLine;
    BrowserCommandLine::appendFixedSwitches(commandLine);
    EXPECT_FALSE(commandLine.HasSwitch("allow-running-insecure-content"));
    EXPECT_FALSE(commandLine.HasSwitch("allow-insecure-websocket-from-https-origin"));
    EXPECT_TRUE(commandLine.HasSwitch("disable-gpu"));
}

// The settings object is shared by the process, so what is written here stays until it is deleted.
// The second half deletes the mode alone: the custom host and port are still stored and must have
// no effect in mode 0.
TEST(BrowserCommandLineTest, WebViewSwitchesFollowTheSettings) {
    Settings& settings = Settings::instance();
    ASSERT_TRUE(settings.writeRegistryDWORD(Settings::ProxyModeWebViewValue, 2));
    ASSERT_TRUE(settings.writeRegistryString(Settings::CustomProxyURLWebViewValue, "gate.example"));
    ASSERT_TRUE(settings.writeRegistryDWORD(Settings::CustomProxyPortWebViewValue, 8888));
    BrowserCommandLine custom;
    BrowserCommandLine::appendWebViewSwitches(custom);
    EXPECT_EQ(custom.GetSwitchValue("proxy-server"), "http=gate.example:8888;https=gate.example:8888");

    ASSERT_TRUE(settings.deleteRegistryValue(Settings::ProxyModeWebViewValue));
    BrowserCommandLine none;
    BrowserCommandLine::appendWebViewSwitches(none);
    EXPECT_EQ(none.toFlags(), "--no-proxy-server --disable-gpu") << "an absent mode reads as 0";
}

}  // namespace
