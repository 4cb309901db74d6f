#include "net/ProxySettingsFiller.h"

#include "messages/ClientMessage.pb.h"
#include "messages/ProxySettingsMessage.pb.h"
#include "servicelink/PipeProxySettingsMessageHandler.h"
#include "settings/Settings.h"
#include "tests/net/HttpTestPeers.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using TavrinoMessages::ProxySettingsMessage;
using Params = TavrinoMessages::ProxySettingsMessage_ProxyParams;

namespace {

const std::nullopt_t none = std::nullopt;

// Every field with its presence, so that a difference reads plainly.
std::string describe(const Params& params) {
    std::string text;
    auto add = [&](const char* name, bool present, const std::string& value) {
        text += std::string(" ") + name + "=" + (present ? value : "(absent)");
    };
    add("auto_config_url", params.has_auto_config_url(), params.auto_config_url());
    add("auto_discovery_flags", params.has_auto_discovery_flags(), std::to_string(params.auto_discovery_flags()));
    add("connection_flags", params.has_connection_flags(), std::to_string(params.connection_flags()));
    add("bypass_list", params.has_bypass_list(), params.bypass_list());
    add("proxy_server", params.has_proxy_server(), params.proxy_server());
    add("user_name", params.has_user_name(), params.user_name());
    add("password", params.has_password(), params.password());
    add("remember_credentials", params.has_remember_credentials(), std::to_string(params.remember_credentials()));
    add("do_not_ask_again", params.has_do_not_ask_again(), std::to_string(params.do_not_ask_again()));
    return text;
}

std::string describe(const ProxySettingsMessage& message) {
    std::string text = "proxy_configured=" + (message.has_proxy_configured()
                                                  ? std::to_string(message.proxy_configured())
                                                  : std::string("(absent)"));
    text += "\nservice_proxy:" + (message.has_service_proxy() ? describe(message.service_proxy()) : " (absent)");
    text += "\nwebview_proxy:" + (message.has_webview_proxy() ? describe(message.webview_proxy()) : " (absent)");
    text += "\nlocale=" + (message.has_locale() ? message.locale() : std::string("(absent)"));
    return text;
}

Params params(const std::optional<std::string>& autoConfigURL, std::optional<uint32_t> autoDiscoveryFlags,
              std::optional<uint32_t> connectionFlags, const std::optional<std::string>& bypassList,
              const std::optional<std::string>& proxyServer, const std::optional<std::string>& userName = none,
              const std::optional<std::string>& password = none, bool remember = false, bool doNotAsk = false) {
    Params made;
    if (autoConfigURL)
        made.set_auto_config_url(*autoConfigURL);
    if (autoDiscoveryFlags)
        made.set_auto_discovery_flags(*autoDiscoveryFlags);
    if (connectionFlags)
        made.set_connection_flags(*connectionFlags);
    if (bypassList)
        made.set_bypass_list(*bypassList);
    if (proxyServer)
        made.set_proxy_server(*proxyServer);
    if (userName)
        made.set_user_name(*userName);
    if (password)
        made.set_password(*password);
    if (remember)
        made.set_remember_credentials(true);
    if (doNotAsk)
        made.set_do_not_ask_again(true);
    return made;
}

ProxySettingsMessage message(bool configured, const std::optional<Params>& service,
                             const std::optional<Params>& webView) {
    ProxySettingsMessage made;
    made.set_proxy_configured(configured);
    if (service)
        *made.mutable_service_proxy() = *service;
    if (webView)
        *made.mutable_webview_proxy() = *webView;
    return made;
}

struct StoredProxies {
    std::optional<uint32_t> serviceMode;
    std::optional<uint32_t> webViewMode;
    // The service's credentials: remembered in the registry, or in memory.
    bool remember = false;
    std::string login;
    std::string password;
    std::optional<bool> doNotAsk;
    std::optional<std::string> httpProxy;
};

void store(const StoredProxies& stored) {
    Settings& settings = Settings::instance();
    settings.clearProxyCredentials();
    if (stored.serviceMode) {
        ASSERT_TRUE(settings.writeRegistryDWORD(Settings::ProxyModeValue, *stored.serviceMode));
    }
    if (stored.webViewMode) {
        ASSERT_TRUE(settings.writeRegistryDWORD(Settings::ProxyModeWebViewValue, *stored.webViewMode));
    }
    ASSERT_TRUE(settings.writeRegistryString(Settings::CustomProxyURLValue, "service.example"));
    ASSERT_TRUE(settings.writeRegistryString(Settings::CustomProxyURLWebViewValue, "webview.example"));
    ASSERT_TRUE(settings.writeRegistryDWORD(Settings::CustomProxyPortWebViewValue, 0));
    ASSERT_TRUE(settings.writeRegistryDWORD(Settings::RememberProxyCredentialsValue, stored.remember ? 1 : 0));
    settings.setProxyLogin(stored.login);
    settings.setProxyPassword(stored.password);
    settings.serviceProxyAuthDoNotAsk = stored.doNotAsk;
}

struct FillCase {
    const char* name;
    StoredProxies stored;
    ProxySettingsMessage expected;
};

class ProxySettingsFillerTest : public testing::Test {
protected:
    void TearDown() override {
        Settings::instance().clearProxyCredentials();
        Settings::instance().serviceProxyAuthDoNotAsk = std::nullopt;
    }
};

TEST_F(ProxySettingsFillerTest, FillsTheServiceAndWebViewProxiesByMode) {
    const Params direct = params("", 0u, 0u, "", "");
    const Params webViewDirect = params(none, none, 1u, none, "");
    const FillCase cases[] = {
        {"nothing stored", {none, none, false, "", "", none, none}, message(false, direct, webViewDirect)},
        {"modes out of range", {9u, 9u, false, "", "", none, none}, message(false, direct, webViewDirect)},
        // Only the web views use the system's settings, and that counts.
        {"web views on the system", {0u, 1u, false, "", "", none, none}, message(true, direct, params("", 0u, 1u, "", ""))},
        {"both on an unreadable system", {1u, 1u, false, "alice", "pw", none, "socks5://system.example:1"},
         message(false, none, none)},
        // The web-view part asks the service's getters again, and an
        // in-memory credential is handed out only once.
        {"both on the system, credentials in memory",
         {1u, 1u, false, "alice", "pw", true, "http://system.example:8080"},
         message(true, params("", 0u, 3u, "", "http=system.example:8080", "alice", "pw", false, true),
                 params("", 0u, 3u, "", "http=system.example:8080", none, none, false, true))},
        {"custom proxies, credentials remembered", {2u, 2u, true, "bob", "pw2", false, none},
         message(true, params(none, none, 2u, none, "service.example:8080", "bob", "pw2", true, false),
                 params(none, none, 2u, none, "webview.example"))},
    };
    for (const FillCase& each : cases) {
        SCOPED_TRACE(each.name);
        Settings::instance().deleteRegistryValue(Settings::ProxyModeValue);
        Settings::instance().deleteRegistryValue(Settings::ProxyModeWebViewValue);
        store(each.stored);
        testsupport::ProxyEnvironment environment(each.stored.httpProxy);
        ProxySettingsMessage filled;
        filled.set_locale("fr");
        fillProxySettingsMessage(filled);
        ProxySettingsMessage expected = each.expected;
        expected.set_locale("fr");
        EXPECT_EQ(describe(filled), describe(expected));
    }
}

TEST_F(ProxySettingsFillerTest, TheServiceReceivesTheFilledMessageAsIs) {
    testpeers::FakeSyncService service;
    ASSERT_TRUE(service.start());
    store({2u, 1u, true, "carol", "s3cret", true, "http://system.example:8080"});
    testsupport::ProxyEnvironment environment(std::string("http://system.example:8080"), none, ".corp.example");

    ProxySettingsMessage filled;
    fillProxySettingsMessage(filled);
    filled.set_locale("de");
    PipeProxySettingsMessageHandler channel(0x8000, 0x8000, nullptr);
    ASSERT_TRUE(channel.openPipe(Settings::instance().getPipeName()));
    TavrinoMessages::ClientMessage role;
    role.set_type(TavrinoMessages::ProxySettings);
    ASSERT_TRUE(channel.sendMessage(role));
    ASSERT_TRUE(channel.sendMessage(filled));
    ASSERT_TRUE(testsupport::waitFor([&] { return service.received(TavrinoMessages::ProxySettings).size() == 1; }));

    ProxySettingsMessage received;
    ASSERT_TRUE(received.ParseFromString(service.received(TavrinoMessages::ProxySettings)[0]));
    ProxySettingsMessage expected =
        message(true, params(none, none, 2u, none, "service.example:8080", "carol", "s3cret", true, true),
                params("", 0u, 3u, "*.corp.example", "http=system.example:8080", "carol", "s3cret", true, true));
    expected.set_locale("de");
    EXPECT_EQ(describe(received), describe(expected));
}

}  // namespace
