#include "net/WinInetProxySettings.h"

#include "net/HttpConnection.h"
#include "settings/Settings.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using MovaroWinToolkit::HttpConnection;

namespace {

const std::nullopt_t noSetting = std::nullopt;

TEST(WinInetProxySettingsTest, QueryReadsTheSessionsProxyVariables) {
    struct Case {
        std::optional<std::string> http;
        std::optional<std::string> https;
        std::optional<std::string> noProxy;
        const char* proxyServer;
        uint32_t flags;
        const char* bypassList;
    };
    const Case cases[] = {
        {noSetting, noSetting, noSetting, "", 1, ""},
        {"http://proxy.example:3128", "http://proxy.example:3128/", noSetting, "proxy.example:3128", 3, ""},
        {"proxy.example:3128", "http://other.example:8443", noSetting, "http=proxy.example:3128;https=other.example:8443",
         3, ""},
        {noSetting, "http://other.example:8443", "localhost, .corp.example", "https=other.example:8443", 3,
         "localhost;*.corp.example"},
        // Credentials in a variable stay out of the snapshot.
        {"http://user:secret@proxy.example:8080", noSetting, noSetting, "http=proxy.example:8080", 3, ""},
        {"http://[::1]:3128", noSetting, noSetting, "http=[::1]:3128", 3, ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.proxyServer);
        testsupport::ProxyEnvironment environment(each.http, each.https, each.noProxy);
        WinInetProxySettings settings;
        ASSERT_TRUE(settings.QueryFromSystem());
        EXPECT_EQ(settings.proxyServer, each.proxyServer);
        EXPECT_EQ(settings.connectionFlags, each.flags);
        EXPECT_EQ(settings.bypassList, each.bypassList);
        EXPECT_EQ(settings.autoConfigURL, "");
        EXPECT_EQ(settings.autoDiscoveryFlags, 0u);
    }
}

TEST(WinInetProxySettingsTest, CapitalHttpsAndNoProxyCountButCapitalHttpDoesNot) {
    testsupport::ProxyEnvironment environment;
    testsupport::ScopedEnvironment capitals;
    capitals.set("HTTP_PROXY", "http://injected.example:80");
    capitals.set("HTTPS_PROXY", "http://secure.example:443");
    capitals.set("NO_PROXY", "local.example");
    WinInetProxySettings settings;
    ASSERT_TRUE(settings.QueryFromSystem());
    EXPECT_EQ(settings.proxyServer, "https=secure.example:443");
    EXPECT_EQ(settings.bypassList, "local.example");
}

TEST(WinInetProxySettingsTest, AProxyVariableThatIsNoHttpProxyFailsTheQueryAndKeepsTheRecord) {
    for (const char* bad : {"socks5://proxy.example:1080", "http://proxy.example:99999", "http://:8080", "a b"}) {
        SCOPED_TRACE(bad);
        testsupport::ProxyEnvironment environment{std::string(bad)};
        WinInetProxySettings settings;
        settings.proxyServer = "kept";
        settings.connectionFlags = 7;
        EXPECT_FALSE(settings.QueryFromSystem());
        EXPECT_EQ(settings.proxyServer, "kept");
        EXPECT_EQ(settings.connectionFlags, 7u);
    }
}

// The web-view proxy settings as the store holds them.
struct WebViewProxy {
    std::optional<uint32_t> mode;
    std::string host;
    std::optional<uint32_t> port;
    std::wstring login;
    std::wstring password;
};

void store(const WebViewProxy& proxy) {
    Settings& settings = Settings::instance();
    settings.clearProxyCredentialsWebView();
    if (proxy.mode) {
        ASSERT_TRUE(settings.writeRegistryDWORD(Settings::ProxyModeWebViewValue, *proxy.mode));
    }
    ASSERT_TRUE(settings.writeRegistryString(Settings::CustomProxyURLWebViewValue, proxy.host));
    if (proxy.port) {
        ASSERT_TRUE(settings.writeRegistryDWORD(Settings::CustomProxyPortWebViewValue, *proxy.port));
    }
    settings.setProxyLoginWebView(proxy.login);
    settings.setProxyPasswordWebView(proxy.password);
}

struct ApplyCase {
    const char* name;
    WebViewProxy stored;
    std::optional<std::string> httpProxy;
    std::optional<HttpConnection::ProxyParams> expected;
};

TEST(ApplyWebViewProxySettingsTest, SetsTheConnectionsProxyByMode) {
    const ApplyCase cases[] = {
        {"no mode", {noSetting, "", noSetting, L"", L""}, noSetting, noSetting},
        {"mode out of range", {7u, "proxy.example", 3128u, L"alice", L"pw"}, noSetting, noSetting},
        {"custom with port", {2u, "proxy.example", 3128u, L"alice", L"pw"}, noSetting,
         HttpConnection::ProxyParams{noSetting, noSetting, 2u, noSetting, "proxy.example:3128", "alice", "pw"}},
        {"custom with port 0", {2u, "proxy.example", 0u, L"", L""}, noSetting,
         HttpConnection::ProxyParams{noSetting, noSetting, 2u, noSetting, "proxy.example", noSetting, noSetting}},
        {"custom without host", {2u, "", noSetting, L"", L""}, noSetting,
         HttpConnection::ProxyParams{noSetting, noSetting, 2u, noSetting, ":80", noSetting, noSetting}},
        {"system without proxy", {1u, "", noSetting, L"alice", L""}, noSetting,
         HttpConnection::ProxyParams{"", 0u, 1u, "", "", "alice", noSetting}},
        {"system with proxy", {1u, "", noSetting, L"", L""}, "http://system.example:8080",
         HttpConnection::ProxyParams{"", 0u, 3u, "", "http=system.example:8080", noSetting, noSetting}},
        {"system unreadable", {1u, "", noSetting, L"alice", L"pw"}, "socks5://system.example:1080",
         HttpConnection::ProxyParams{noSetting, noSetting, noSetting, noSetting, noSetting, "alice", "pw"}},
    };
    for (const ApplyCase& each : cases) {
        SCOPED_TRACE(each.name);
        Settings::instance().deleteRegistryValue(Settings::ProxyModeWebViewValue);
        Settings::instance().deleteRegistryValue(Settings::CustomProxyPortWebViewValue);
        store(each.stored);
        testsupport::ProxyEnvironment environment(each.httpProxy);
        HttpConnection connection;
        connection.SetProxyParams(std::string("stale"), noSetting, std::string("stale"), noSetting, 2u, noSetting, noSetting);
        applyWebViewProxySettings(connection);
        const std::optional<HttpConnection::ProxyParams> actual = connection.GetProxyParams();
        ASSERT_EQ(actual.has_value(), each.expected.has_value());
        if (!actual)
            continue;
        EXPECT_EQ(actual->autoConfigURL, each.expected->autoConfigURL);
        EXPECT_EQ(actual->autoDiscoveryFlags, each.expected->autoDiscoveryFlags);
        EXPECT_EQ(actual->connectionFlags, each.expected->connectionFlags);
        EXPECT_EQ(actual->bypassList, each.expected->bypassList);
        EXPECT_EQ(actual->proxyServer, each.expected->proxyServer);
        EXPECT_EQ(actual->userName, each.expected->userName);
        EXPECT_EQ(actual->password, each.expected->password);
    }
    Settings::instance().clearProxyCredentialsWebView();
}

}  // namespace
