// The main window in the real engine (offscreen) behind an HTTP proxy of the
// test's own: the proxy's demand for credentials and a tunnel it refuses.
// The engine takes its proxy at its start, so every test sets the proxy up
// before the engine runs, and the proxy lives as long as the process.
#include "app/CEFWebViewDialog.h"
#include "settings/Settings.h"
#include "settings/TavrinoConfig.h"
#include "tests/app/MainWindowEngineSupport.h"
#include "tests/peers/LoopbackServer.h"
#include "tests/support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

using namespace enginetest;
using namespace mainwindowtest;

namespace {

// A forward proxy on 127.0.0.1 that asks for Basic credentials (407) and,
// given the ones it expects, serves the client page itself for plain HTTP
// and refuses every tunnel (502, which the engine reports as a failed tunnel).
class StandInProxy {
public:
    struct Request {
        std::string method;
        std::string target;
        std::string user;  // of the credentials offered, "" without any
        int status = 0;
    };

    StandInProxy() { EXPECT_TRUE(server_.start(16, [this](int fd) { serve(fd); })); }

    unsigned short port() const { return server_.port(); }

    void expectCredentials(const std::string& user, const std::string& password) {
        std::lock_guard<std::mutex> lock(mutex_);
        user_ = user;
        password_ = password;
        requests_.clear();
    }

    // The requests for the host, in order.
    std::vector<Request> requestsFor(const std::string& host) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Request> found;
        std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(found),
                     [&](const Request& request) { return request.target.find(host) != std::string::npos; });
        return found;
    }

private:
    void serve(int fd) {
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            head.append(buffer, static_cast<size_t>(got));
        }
        if (head.find("\r\n\r\n") != std::string::npos)
            answer(fd, head);
    }

    void answer(int fd, const std::string& head) {
        Request request;
        const size_t methodEnd = head.find(' ');
        request.method = head.substr(0, methodEnd);
        request.target = head.substr(methodEnd + 1, head.find(' ', methodEnd + 1) - methodEnd - 1);
        const std::string field = "\r\nproxy-authorization: basic ";
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const size_t credentials = lower.find(field);
        std::string offered;
        if (credentials != std::string::npos) {
            const size_t start = credentials + field.size();
            offered = QByteArray::fromBase64(QByteArray::fromStdString(head.substr(start, head.find("\r\n", start) - start)))
                          .toStdString();
            request.user = offered.substr(0, offered.find(':'));
        }
        std::string response;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (offered != user_ + ":" + password_) {
                request.status = 407;
                response = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                           "Proxy-Authenticate: Basic realm=\"stand-in\"\r\n";
            } else if (request.method == "CONNECT") {
                request.status = 502;
                response = "HTTP/1.1 502 Bad Gateway\r\n";
            } else {
                request.status = 200;
                response = std::string("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: ") +
                           std::to_string(std::string(ClientPage).size()) + "\r\nConnection: close\r\n\r\n" + ClientPage;
            }
            requests_.push_back(request);
        }
        if (request.status != 200)
            response += "Content-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(fd, response.data(), response.size(), MSG_NOSIGNAL);
    }

    std::mutex mutex_;
    std::string user_;
    std::string password_;
    std::vector<Request> requests_;
    // Last, so that it stops serving before the state above goes.
    testpeers::LoopbackServer server_;
};

StandInProxy& proxy() {
    static StandInProxy instance;
    return instance;
}

class MainWindowProxyEngineTest : public MainWindowTest {
protected:
    void SetUp() override {
        Settings& settings = Settings::instance();
        ASSERT_TRUE(settings.writeRegistryDWORD(Settings::ProxyModeWebViewValue, 2));
        ASSERT_TRUE(settings.writeRegistryString(Settings::CustomProxyURLWebViewValue, "127.0.0.1"));
        ASSERT_TRUE(settings.writeRegistryDWORD(Settings::CustomProxyPortWebViewValue, proxy().port()));
        settings.webViewProxyAuthDoNotAsk = std::nullopt;
        engineApp();
        TavrinoConfig config(settings.getConfigFilePath());
        ASSERT_TRUE(config.setString(Settings::CheckStatusDisabledKey, "true"));
        ASSERT_TRUE(service_.start());
        makeWindow();
    }

    void setMainPage(const std::string& url) {
        TavrinoConfig config(Settings::instance().getConfigFilePath());
        ASSERT_TRUE(config.setString(Settings::MainPageURLKey, url));
    }
};

// Each test expects credentials of its own, so that what the engine keeps
// from an earlier test of the same process meets a new demand.
TEST_F(MainWindowProxyEngineTest, AFailedTunnelAfterAProxyDemandLoadsTheMainPageOnceMoreWithoutRememberedCredentials) {
    proxy().expectCredentials("tunnel-user", "tunnel-pw");
    Settings& settings = Settings::instance();
    ASSERT_TRUE(settings.writeRegistryDWORD(Settings::RememberProxyCredentialsWebViewValue, 1));
    settings.setProxyLoginWebView(L"tunnel-user");
    settings.setProxyPasswordWebView(L"tunnel-pw");
    setMainPage("https://tunnel.test/client/app");

    window_->showWithMode(MainWindowPageFlow::Start);
    // The remembered credentials answer the demand without a prompt; the
    // refused tunnel loads the main page once more, and its second refusal,
    // with no demand in between, ends on the network error page.
    ASSERT_TRUE(waitForPage("asset://local/NetworkError.html"));
    std::vector<StandInProxy::Request> requests = proxy().requestsFor("tunnel.test");
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(407, requests.front().status);
    const auto refused = std::count_if(requests.begin(), requests.end(), [](const StandInProxy::Request& request) {
        return request.method == "CONNECT" && request.status == 502 && request.user == "tunnel-user";
    });
    EXPECT_EQ(2, refused);
    uint32_t remember = 1;
    ASSERT_TRUE(settings.readRegistryDWORD(Settings::RememberProxyCredentialsWebViewValue, remember));
    EXPECT_EQ(0u, remember);
}

TEST_F(MainWindowProxyEngineTest, AProxyDemandForTheMainPageAsksForCredentialsAndThePageFollows) {
    proxy().expectCredentials("page-user", "page-pw");
    Settings& settings = Settings::instance();
    ASSERT_TRUE(settings.writeRegistryDWORD(Settings::RememberProxyCredentialsWebViewValue, 0));
    setMainPage("http://page.test/client/app");

    answerNextModal("1", "MainWindow-ProxyPrompt", [](QWidget& prompt) {
        prompt.findChild<QLineEdit*>("1004")->setText("page-user");
        prompt.findChild<QLineEdit*>("1005")->setText("page-pw");
        prompt.findChild<QCheckBox*>("1006")->setChecked(false);
    });
    window_->showWithMode(MainWindowPageFlow::Start);
    ASSERT_TRUE(waitForPage("http://page.test/client/app?p_lcl=en_US"));
    std::vector<StandInProxy::Request> requests = proxy().requestsFor("page.test");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(407, requests.front().status);
    EXPECT_EQ("page-user", requests.back().user);
    EXPECT_EQ(200, requests.back().status);
    // Credentials not to be remembered stay out of the settings.
    uint32_t remember = 1;
    ASSERT_TRUE(settings.readRegistryDWORD(Settings::RememberProxyCredentialsWebViewValue, remember));
    EXPECT_EQ(0u, remember);
    std::string stored;
    EXPECT_FALSE(settings.readRegistryString(Settings::ProxyLoginWebViewValue, stored));

    // A tunnel refused without a demand shows the network error page at once.
    setMainPage("https://page.test/client/app");
    window_->showMainPage(MainWindowPageFlow::Start, true);
    ASSERT_TRUE(waitForPage("asset://local/NetworkError.html"));
    requests = proxy().requestsFor("page.test:443");
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(502, requests.front().status);
}

}  // namespace
