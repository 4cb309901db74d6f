// The main window's page flow on a fake window: the pages it asks for, the
// timers it sets and the messages it posts, with no browser and no event
// loop. No sync service runs, so the channels never open.
#include "app/MainWindowChannels.h"
#include "app/MainWindowPageFlow.h"
#include "settings/Settings.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QString>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The window as the page flow sees it, keeping what it was asked.
class FakePageHost : public MainWindowPageHost {
public:
    // Remote and local pages go into one list, so a single comparison checks both which pages were
    // asked for and their order.
    void loadPage(const std::string& url) override { shown.push_back(url); }
    void showLocalPage(const std::string& pageName) override { shown.push_back(pageName); }
    bool runScript(const std::string&) override { return false; }
    void postWindowMessage(unsigned code, uintptr_t, intptr_t) override { posted.push_back(code); }
    // The interval is dropped and nothing ever fires by itself: a test plays the tick by calling
    // onTimer. Being a set, it holds a timer once however often it is set, and killing one that is
    // not set does nothing.
    void setWindowTimer(uintptr_t timerId, unsigned) override { timers.insert(timerId); }
    void killWindowTimer(uintptr_t timerId) override { timers.erase(timerId); }
    void setTitle(const QString& text) override { title = text.toStdString(); }
    void showWindowNormal() override {}
    void requestClose(bool) override {}
    QWidget* dialogParent() override { return nullptr; }
    bool askWebViewProxyCredentials() override { return false; }
    // Reading the flag also clears it, so one challenge answers true once and then false until a
    // test sets it again.
    bool takeProxyChallenge() override { return std::exchange(proxyChallenged, false); }
    MainWindowMusic* musicFeature() override { return nullptr; }
    void sendProxySettings() override {}
    void checkForUpdates() override {}

    std::vector<std::string> shown;
    std::vector<unsigned> posted;
    std::set<uintptr_t> timers;
    std::string title;
    bool proxyChallenged = false;
};

class MainWindowPageFlowTest : public testing::Test {
protected:
    MainWindowPageFlowTest() : channels_(nullptr), flow_(host_, channels_) { appTestApplication(); }

    // The order of these members matters: flow_ is constructed from the other two, so it must be
    // declared after them, which also destroys it first.
    FakePageHost host_;
    MainWindowChannels channels_;
    MainWindowPageFlow flow_;
};

TEST_F(MainWindowPageFlowTest, EachLoadFailureLeadsToItsPage) {
    Settings& settings = Settings::instance();
    // The second setting starts at 1 so that the 0 read at the end can only come from the flow.
    ASSERT_TRUE(settings.writeRegistryDWORD(Settings::ProxyModeWebViewValue, 2));
    ASSERT_TRUE(settings.writeRegistryDWORD(Settings::RememberProxyCredentialsWebViewValue, 1));
    const std::string networkError = "NetworkError.html";
    // An empty shown means the error loads no page. The two -302 rows differ only in the scheme of
    // the URL, and the last row has a challenge pending to show that a challenge alone does not
    // bring the main page back.
    struct Case {
        const char* name;
        int errorCode;
        const char* url;
        bool proxyChallenged;
        std::vector<std::string> shown;
    } cases[] = {
        {"aborted", -3, "https://app/", false, {}},
        {"store app", -302, "streamapp:open", false, {}},
        {"unknown scheme", -302, "other:open", false, {networkError}},
        {"tunnel without a challenge", -111, "https://app/", false, {networkError}},
        {"other", -105, "https://app/", true, {networkError}},
    };
    for (const Case& c : cases) {
        // All cases share one host and one flow, so what the previous case left is cleared or
        // overwritten first.
        host_.shown.clear();
        host_.proxyChallenged = c.proxyChallenged;
        flow_.onLoadError(c.errorCode, "net::ERR", c.url);
        EXPECT_EQ(c.shown, host_.shown) << c.name;
    }

    // A tunnel refused after the proxy's challenge: the main page once more,
    // with the stored credentials no longer offered unasked.
    host_.shown.clear();
    host_.proxyChallenged = true;
    flow_.onLoadError(-111, "net::ERR_TUNNEL_CONNECTION_FAILED", "https://app/");
    // This stops the test on a wrong count, since front() on an empty vector below would be
    // undefined.
    ASSERT_EQ(1u, host_.shown.size());
    EXPECT_EQ(MainWindowPageFlow::addLocaleParameter(flow_.mainPageURL()), host_.shown.front());
    // Only takeProxyChallenge clears the flag, so this shows that the flow used the challenge up.
    EXPECT_FALSE(host_.proxyChallenged);
    // Starting from 1 keeps a failed read from passing as the expected 0.
    uint32_t remember = 1;
    EXPECT_TRUE(settings.readRegistryDWORD(Settings::RememberProxyCredentialsWebViewValue, remember));
    EXPECT_EQ(0u, remember);
}

TEST_F(MainWindowPageFlowTest, ABadCertificateShowsTheErrorPageAtTheNextTickOfItsTimer) {
    // Code 0 starts no timer, while -202 below starts one and still loads nothing within the call.
    flow_.onCertificateError(0, "https://app/");
    EXPECT_TRUE(host_.timers.empty());
    flow_.onCertificateError(-202, "https://app/");
    EXPECT_TRUE(host_.shown.empty());
    EXPECT_EQ(std::set<uintptr_t>{MainWindowPageFlow::NetworkErrorTimer}, host_.timers);
    flow_.onTimer(MainWindowPageFlow::NetworkErrorTimer);
    EXPECT_EQ(std::vector<std::string>{"NetworkError.html"}, host_.shown);
    // The tick also removes the timer, so the error page is loaded once.
    EXPECT_TRUE(host_.timers.empty());
}

TEST_F(MainWindowPageFlowTest, TheStoreAppPollLoadsOnlyWhenTheStateChangesAndStopsOnceSignedIn) {
    int state = 0;
    // The lambda captures state by reference, so each assignment below is what the next tick
    // reads: 0 gives the download page, 2 the sign-in page and 6 the uninstall page, which ends
    // the poll.
    flow_.storeAppState = [&] { return state; };
    flow_.showWithMode(MainWindowPageFlow::StoreAppUpgrade);
    EXPECT_EQ(std::vector<std::string>{"DownloadApp.html"}, host_.shown);
    EXPECT_EQ(std::set<uintptr_t>{MainWindowPageFlow::StoreAppTimer}, host_.timers);

    flow_.onTimer(MainWindowPageFlow::StoreAppTimer);
    EXPECT_EQ(1u, host_.shown.size()) << "an unchanged state reloads nothing";
    state = 2;
    flow_.onTimer(MainWindowPageFlow::StoreAppTimer);
    state = 6;
    flow_.onTimer(MainWindowPageFlow::StoreAppTimer);
    // The extra parentheses keep the commas of the list from splitting the macro's arguments.
    EXPECT_EQ((std::vector<std::string>{"DownloadApp.html", "SignInApp.html", "ReadyToUninstall.html"}), host_.shown);
    EXPECT_TRUE(host_.timers.empty());
}

TEST_F(MainWindowPageFlowTest, StatusAnswersWithoutACheckInFlightChangeNothing) {
    // The answers of a check cancelled as the window closed may still arrive.
    EXPECT_TRUE(flow_.handleWindowMessage(MainWindowPageFlow::StatusSupportedMessage, 0, 0));
    EXPECT_TRUE(flow_.handleWindowMessage(MainWindowPageFlow::StatusUnreachableMessage, 0, 1));
    EXPECT_TRUE(host_.shown.empty());
    EXPECT_TRUE(host_.posted.empty());
    // A code the flow does not know returns false, so the true results above mean that the late
    // answers were recognised and consumed.
    EXPECT_FALSE(flow_.handleWindowMessage(0x8099, 0, 0));
}

}  // namespace
