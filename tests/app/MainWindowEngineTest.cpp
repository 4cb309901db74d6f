// The main window in the real engine (offscreen) against the stand-in sync
// service and a local server playing the client web application and the
// status server. Screenshots of each page state land beside the test program.
#include "app/CEFWebViewDialog.h"
#include "app/MainWindowMusic.h"
#include "app/MainWindowScripts.h"
#include "uikit/MVMessageBox.h"
#include "webview/CEFPopUpWebViewDialog.h"
#include "messages/ClientMessage.pb.h"
#include "platform/NamedMutex.h"
#include "platform/ui/MessageWindow.h"
#include "settings/Settings.h"
#include "settings/TavrinoConfig.h"
#include "tests/app/MainWindowEngineSupport.h"
#include "tests/peers/ChildProcess.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/peers/StandInStatusServer.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/TestSupport.h"
#include "toolkit/ServiceControl.h"
#include "toolkit/TextConversion.h"
#include "webview/Browser.h"

#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>

#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

using namespace enginetest;
using namespace mainwindowtest;

namespace {

// The music feature as far as the window asks it, with what it was asked.
class FakeMusic : public MainWindowMusic {
public:
    bool isSignedIn() const override { return signedIn; }
    std::string userId() const override { return "user-1"; }
    bool isSyncing() const override { return syncing; }
    void logout(bool reset) override { calls.push_back(reset ? "logout reset" : "logout"); }
    void signIn(const Site::OAuth& tokens) override {
        calls.push_back("signIn " + tokens.accessToken + "/" + tokens.refreshToken);
    }
    void login(const std::string& userName, const std::string& password) override {
        calls.push_back("login " + userName + "/" + password);
    }
    void showMusicLoginPage() override { calls.push_back("showMusicLoginPage"); }
    void closeMusicFlow() override {}
    void relayoutPage() override {}

    bool signedIn = false;
    bool syncing = false;
    std::vector<std::string> calls;
};

class MainWindowEngineTest : public MainWindowTest {
protected:
    void SetUp() override {
        engineApp();
        Settings& settings = Settings::instance();
        settings.webViewProxyAuthDoNotAsk = std::nullopt;
        TavrinoConfig config(settings.getConfigFilePath());
        ASSERT_TRUE(config.setString(Settings::MainPageURLKey, web_.url("/client/app")));
        ASSERT_TRUE(config.setString(Settings::CheckStatusURLKey, web_.url("/status")));
        // The updater is set up with a feed that is never fetched here.
        ASSERT_TRUE(settings.writeRegistryString(Settings::UpdateURLValue,
                                                 "https://127.0.0.1:" + std::to_string(testsupport::freePort()) + "/f"));
        makeWindow();
        window_->closedCallback = [this] { ++closes_; };
        window_->openOptionsCallback = [this] { ++options_; };
        window_->exportLogsCallback = [this] { ++exports_; };
        window_->checkForUpdatesCallback = [this] { ++updateChecks_; };
    }

    void screenshot(const std::string& name) { saveScreenshot(*window_->GetBrowser(), name); }
    std::string mainPage(const std::string& query) { return web_.url("/client/app?" + query); }

    ClientWebApp web_;
    int closes_ = 0;
    int options_ = 0;
    int exports_ = 0;
    int updateChecks_ = 0;
};

// CTest runs each suite as one test, in a process of its own with an engine
// of its own: the window's page loads are shared among three suites, which
// run side by side where the machine has room. This one keeps the page flow;
// the others take the pages' commands and requests, and the status check.
class MainWindowCommandEngineTest : public MainWindowEngineTest {};
class MainWindowStatusEngineTest : public MainWindowEngineTest {};

TEST_F(MainWindowEngineTest, ShowsTheStoppedServiceThenTheLoadingPageThenTheMainPageWithItsParameters) {
    window_->showWithMode(MainWindowPageFlow::Start);
    ASSERT_TRUE(waitForPage("asset://local/ServiceNotRunning.html"));
    EXPECT_EQ("Movaro Lumbra", window_->windowTitle().toStdString());
    screenshot("MainWindow-ServiceNotRunning");

    // Within about a second of the service's start the loading page follows;
    // the main page waits for the status answer.
    web_.hold();
    ASSERT_TRUE(service_.start());
    ASSERT_TRUE(waitForPage("asset://local/LoadingSimple.html"));
    screenshot("MainWindow-Loading");
    web_.release();
    ASSERT_TRUE(waitForPage(mainPage("p_lcl=en_US")));
    EXPECT_TRUE(processUntil([&] { return inPage("document.getElementById('version').textContent").toString() ==
                                          QString::fromStdString("Movaro Lumbra v" +
                                                                 Settings::instance().getAppVersion()); }));
    EXPECT_FALSE(inPage("window.optionsLink").toBool());
    screenshot("MainWindow-MainPage");

    // A mode from outside stays one parameter, before the locale.
    window_->navigateWhenReady(L"fw&x y#1");
    ASSERT_TRUE(waitForPage(mainPage("mode=fw%26x%20y%231&p_lcl=en_US")));

    // The two requests nobody in the program sends are answered all the same.
    window_->messageWindow().postMessage(MainWindowPageFlow::ShowLoadingPageMessage, 0, 0);
    ASSERT_TRUE(waitForPage("asset://local/LoadingSimple.html"));
    // The main page on request keeps the pending mode.
    window_->messageWindow().postMessage(MainWindowPageFlow::ShowMainPageMessage, MainWindowPageFlow::Start, 0);
    ASSERT_TRUE(waitForPage(mainPage("mode=fw%26x%20y%231&p_lcl=en_US")));
}

TEST_F(MainWindowCommandEngineTest, RelaysThePagesRequestsAndHandsBackTheServicesTextUnchanged) {
    ASSERT_TRUE(service_.start());
    window_->showWithMode(MainWindowPageFlow::Start);
    ASSERT_TRUE(waitForPage(mainPage("p_lcl=en_US")));

    // The stand-in service echoes the request as its answer.
    inPage(R"(window.sent = JSON.stringify({name: "GetDevices", args: {text: "it's \"q\" \\ back\nslash \u2028 end"}});
              window.external.InvokeNativeMethod(window.sent); true)");
    ASSERT_TRUE(processUntil([&] { return inPage("window.events.length").toInt() == 1; }));
    EXPECT_TRUE(inPage("window.events[0] === window.sent").toBool()) << inPage("window.events[0]").toString().toStdString();
    std::vector<std::string> received = service_.received(TavrinoMessages::JSAPIRequest);
    ASSERT_EQ(1u, received.size());
    TavrinoMessages::ClientMessage request;
    ASSERT_TRUE(request.ParseFromString(received.front()));
    EXPECT_EQ(TavrinoMessages::JSAPIRequest, request.type());
    EXPECT_EQ(inPage("window.sent").toString().toStdString(), request.jsapirequest().json());

    // A local answer keeps the page's text as well; the service hears nothing of it.
    inPage(R"(window.external.InvokeNativeMethod(
                  JSON.stringify({name: "EchoClient", args: {data: "a'b\"c\\d\ne"}, id: 7})); true)");
    ASSERT_TRUE(processUntil([&] { return inPage("window.events.length").toInt() == 2; }));
    EXPECT_EQ(R"({"id":7,"name":"OnMethodResponse","result":"a'b\"c\\d\ne"})",
              inPage("window.events[1]").toString().toStdString());
    EXPECT_EQ("Unavailable", inPage("window.external.GetBLEStatus()").toString().toStdString());
    EXPECT_FALSE(inPage("window.external.hasDeviceWithMusicSupport()").toBool());
    EXPECT_TRUE(inPage("window.external.allowActiveClientBgSync()").toBool());
    ASSERT_TRUE(processUntil([&] { return service_.received(TavrinoMessages::JSAPIRequest).size() == 2; }));
    ASSERT_TRUE(request.ParseFromString(service_.received(TavrinoMessages::JSAPIRequest).back()));
    EXPECT_EQ(R"({"name":"AllowActiveClientBgSync","args":{}})", request.jsapirequest().json());
}

TEST_F(MainWindowCommandEngineTest, RunsTheCommandsOfItsOwnPagesOnly) {
    ASSERT_TRUE(service_.start());
    window_->showWithMode(MainWindowPageFlow::Start);
    ASSERT_TRUE(waitForPage(mainPage("p_lcl=en_US")));
    auto navigate = [&](const std::string& url) { inPage("location.href = '" + url + "'; true"); };

    navigate("movaro:preferences");
    navigate("movaro:exportlogs");
    navigate("MOVARO:CHECKFORUPDATES");
    EXPECT_TRUE(processUntil([&] { return options_ == 1 && exports_ == 1 && updateChecks_ == 1; }));

    // A redirect is a server's word, even on a navigation the program's own
    // page began: its command is refused, and the page goes on giving its own.
    auto logged = [&](const std::string& text) {
        int count = 0;
        for (const testpeers::FakeSyncService::LogLine& line : service_.logLines()) {
            if (line.text.find(text) != std::string::npos) {
                EXPECT_EQ(std::string::npos, line.text.find("secret")) << line.text;
                ++count;
            }
        }
        return count;
    };
    auto refusedRedirects = [&] { return logged("refused a command that arrived as a redirect"); };
    navigate(web_.url("/bounce?to=movaro%3Apreferences", "localhost"));
    ASSERT_TRUE(processUntil([&] { return refusedRedirects() == 1; }));
    navigate(web_.url("/bounce?to=movaro%3AmusicNative%3Fusername%3Da%26password%3Dsecret"));
    ASSERT_TRUE(processUntil([&] { return refusedRedirects() == 2; }));
    EXPECT_EQ(1, options_);

    navigate("movaro:firmware");
    ASSERT_TRUE(waitForPage(mainPage("mode=firmware&p_lcl=en_US")));
    navigate("movaro:mainmenu");
    ASSERT_TRUE(waitForPage(mainPage("p_lcl=en_US")));

    // A local page's link to the troubleshooting page goes through the
    // window's own loader; the stopped service's page offers its start.
    window_->pageFlow().showNetworkErrorPage();
    ASSERT_TRUE(waitForPage("asset://local/NetworkError.html"));
    screenshot("MainWindow-NetworkError");
    inPage("location.href = 'asset://local/Troubleshooting.html?from=link'; true");
    ASSERT_TRUE(waitForPage("asset://local/Troubleshooting.html"));
    inPage("location.href = 'asset:/x/MainPage.html'; true");
    ASSERT_TRUE(waitForPage("asset://local/MainPage.html"));
    screenshot("MainWindow-LocalMainPage");

    // The main menu's set-up button names a word no command answers: it is
    // refused and logged, and the menu stays, its commands still at work.
    inPage("window.stays = true; document.getElementById('setup-device').click(); true");
    ASSERT_TRUE(processUntil([&] { return logged("refused an unknown command: movaro:pairing") == 1; }));
    navigate("movaro:exportlogs");
    ASSERT_TRUE(processUntil([&] { return exports_ == 2; }));
    EXPECT_TRUE(inPage("window.stays === true").toBool());

    // Another origin gives no commands, not even from its main frame.
    window_->loadURL(QString::fromStdString(web_.url("/client/app", "localhost")).toStdWString());
    ASSERT_TRUE(waitForPage(web_.url("/client/app?p_lcl=en_US", "localhost")));
    navigate("movaro:preferences");
    navigate("movaro:close");
    inPage("window.external.InvokeNativeMethod('{\"name\":\"GetDevices\"}'); true");
    QTest::qWait(300);
    EXPECT_EQ(1, options_);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(0u, service_.received(TavrinoMessages::JSAPIRequest).size());

    window_->showMainPage(MainWindowPageFlow::Start, true);
    ASSERT_TRUE(waitForPage(mainPage("p_lcl=en_US")));
    navigate("movaro:close");
    EXPECT_TRUE(processUntil([&] { return closes_ == 1 && !window_->isVisible(); }));
}

// The sync service the window started, ended with the test: a child of the
// test's own process.
class StartedService {
public:
    StartedService() = default;
    StartedService(const StartedService&) = delete;
    StartedService& operator=(const StartedService&) = delete;
    ~StartedService() {
        platform::ServiceStatus status;
        if (MovaroWinToolkit::ServiceControl::QuerySyncServiceStatus(status) && status.processId != 0) {
            ::kill(static_cast<pid_t>(status.processId), SIGTERM);
            ::waitpid(static_cast<pid_t>(status.processId), nullptr, 0);
        }
    }
};

// The stand-in registered as the run scripts register it: the stopped
// service's page starts it, as it starts an installed service.
TEST_F(MainWindowEngineTest, TheStoppedServicesPageStartsTheRegisteredStandIn) {
    testpeers::ChildProcess registration;
    ASSERT_TRUE(registration.start({MOVARO_FAKE_SYNC_SERVICE, "--register", "--demo-status"},
                                   testsupport::rootPath("register.log")));
    ASSERT_EQ(0, registration.wait());
    StartedService started;
    window_->showWithMode(MainWindowPageFlow::Start);
    ASSERT_TRUE(waitForPage("asset://local/ServiceNotRunning.html"));
    inPage("document.getElementById('restart-service').click(); true");
    ASSERT_TRUE(waitForPage(mainPage("p_lcl=en_US")));
    platform::ServiceStatus status;
    ASSERT_TRUE(MovaroWinToolkit::ServiceControl::QuerySyncServiceStatus(status));
    EXPECT_EQ(platform::ServiceRunning, status.currentState);
}

TEST_F(MainWindowStatusEngineTest, AnUnsupportedVersionShowsItsDialogAndThenClosesTheWindow) {
    ASSERT_TRUE(service_.start());
    web_.setStatus(R"({"supported":false,"message":"This version is no longer supported.","updateText":"Update"})");
    answerNextModal("1", "MainWindow-UnsupportedVersion");
    window_->showWithMode(MainWindowPageFlow::Start);
    EXPECT_TRUE(processUntil([&] { return closes_ == 1 && !window_->isVisible(); }));
}

TEST_F(MainWindowStatusEngineTest, AStatusAnswerAskingForProxyCredentialsPromptsAndRepeatsTheCheck) {
    ASSERT_TRUE(service_.start());
    // Confirmed: the check is asked again and the main page follows.
    web_.setStatusCode(407);
    answerNextModal("1", "MainWindow-WebViewProxyPrompt", [&](QWidget& prompt) {
        prompt.findChild<QLineEdit*>("1004")->setText("proxy-user");
        prompt.findChild<QLineEdit*>("1005")->setText("proxy-pw");
        web_.setStatusCode(200);
    });
    window_->showWithMode(MainWindowPageFlow::Start);
    ASSERT_TRUE(waitForPage(mainPage("p_lcl=en_US")));
    EXPECT_EQ(2, web_.statusRequests());
    EXPECT_EQ(L"proxy-user", Settings::instance().getProxyLoginWebView());
    EXPECT_EQ(L"proxy-pw", Settings::instance().getProxyPasswordWebView());

    // Cancelled: the network error page.
    web_.setStatusCode(407);
    answerNextModal("2", std::string());
    window_->restartMainFlow();
    ASSERT_TRUE(waitForPage("asset://local/NetworkError.html"));
    EXPECT_EQ(3, web_.statusRequests());

    // Not to be asked again during this run: no prompt, and the network
    // error page after the loading page.
    Settings::instance().webViewProxyAuthDoNotAsk = true;
    window_->restartMainFlow();
    ASSERT_TRUE(waitForPage("asset://local/LoadingSimple.html"));
    ASSERT_TRUE(waitForPage("asset://local/NetworkError.html"));
    EXPECT_EQ(4, web_.statusRequests());
    EXPECT_EQ(nullptr, QApplication::activeModalWidget());
}

TEST_F(MainWindowStatusEngineTest, ABadCertificateLeadsToTheNetworkErrorPage) {
    testpeers::StandInStatusServer server;
    ASSERT_TRUE(server.start(testsupport::rootPath("tls")));
    TavrinoConfig config(Settings::instance().getConfigFilePath());
    ASSERT_TRUE(config.setString(Settings::MainPageURLKey, server.url("/client/app")));
    ASSERT_TRUE(config.setString(Settings::CheckStatusDisabledKey, "true"));
    ASSERT_TRUE(service_.start());
    window_->showWithMode(MainWindowPageFlow::Start);
    ASSERT_TRUE(waitForPage("asset://local/NetworkError.html"));
}

TEST_F(MainWindowCommandEngineTest, HandsTheMusicCommandsAndTokensToTheMusicFeature) {
    FakeMusic music;
    window_->music = &music;
    ASSERT_TRUE(service_.start());
    window_->showWithMode(MainWindowPageFlow::Start);
    ASSERT_TRUE(waitForPage(mainPage("p_lcl=en_US")));
    auto navigate = [&](const std::string& url) { inPage("location.href = '" + url + "'; true"); };

    // The user name and password are decoded; without both nothing signs in.
    navigate("movaro:musicNative?username=a%20b&password=p+q");
    ASSERT_TRUE(processUntil([&] { return !music.calls.empty(); }));
    EXPECT_EQ("login a b/p q", music.calls.back());
    ASSERT_TRUE(waitForPage("asset://local/LoadingSimple.html"));
    window_->showMainPage(MainWindowPageFlow::Start, true);
    ASSERT_TRUE(waitForPage(mainPage("p_lcl=en_US")));
    navigate("movaro:musicNative");
    navigate("movaro:music");
    ASSERT_TRUE(processUntil([&] { return music.calls.back() == "showMusicLoginPage"; }));
    EXPECT_EQ(2u, music.calls.size());

    // Tokens are taken over once and used by the next music setup only.
    inPage("window.external.UpdateOAuthTokens('access', 'refresh'); window.external.FinishMusicSetup(); "
           "window.external.FinishMusicSetup(); true");
    EXPECT_EQ((std::vector<std::string>{"login a b/p q", "showMusicLoginPage", "logout reset", "signIn access/refresh"}),
              music.calls);
    // Not signed in, the music screens' request ends on the page for a missing music device.
    ASSERT_TRUE(waitForPage("asset://local/MusicTrackerNotFound.html"));
    music.signedIn = true;
    EXPECT_TRUE(inPage("window.external.hasDeviceWithMusicSupport()").toBool());

    // While the music screens refuse closing commands, movaro:close does nothing.
    window_->blockedCommands = {InPageCommand::Close, InPageCommand::CloseAndGoTo};
    navigate("movaro:close");
    QTest::qWait(300);
    EXPECT_TRUE(window_->isVisible());

    // Closing during a music transfer asks first; "Keep Open" keeps the window.
    music.syncing = true;
    answerNextModal("2", "MainWindow-CloseDuringTransfer");
    window_->close();
    EXPECT_TRUE(processUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(0, closes_);
    answerNextModal("1", std::string());
    window_->close();
    EXPECT_TRUE(processUntil([&] { return closes_ == 1 && !window_->isVisible(); }));
}

TEST_F(MainWindowCommandEngineTest, OpensOnePopupAtATimeAndNoneForACommand) {
    ASSERT_TRUE(service_.start());
    window_->showWithMode(MainWindowPageFlow::Start);
    ASSERT_TRUE(waitForPage(mainPage("p_lcl=en_US")));

    inPage("window.open('movaro:close'); true");
    inPage("window.open('" + web_.url("/client/app?first") + "'); true");
    ASSERT_TRUE(processUntil([&] { return window_->popup() && window_->popup()->GetBrowser(); }));
    CEFPopUpWebViewDialog* first = window_->popup();
    EXPECT_TRUE(window_->isVisible());
    // A window opened without a size keeps the pop-up's default one.
    ASSERT_TRUE(processUntil([&] { return first->currentURL == web_.url("/client/app?first"); }));
    EXPECT_TRUE(processUntil([&] { return first->size() == QSize(650, 450); }))
        << first->width() << "x" << first->height();

    // A second window replaces the first, at the size its page asked for.
    inPage("window.open('" + web_.url("/client/app?second") + "', '_blank', 'width=480,height=360'); true");
    ASSERT_TRUE(processUntil([&] { return window_->popup() != first && window_->popup() &&
                                          window_->popup()->GetBrowser(); }));
    EXPECT_TRUE(processUntil([&] { return !first->isVisible(); }));
    ASSERT_TRUE(processUntil([&] { return window_->popup()->currentURL == web_.url("/client/app?second"); }));
    EXPECT_TRUE(processUntil([&] { return window_->popup()->size() == QSize(480, 360); }))
        << window_->popup()->width() << "x" << window_->popup()->height();
    // The page's own size stands, even when the pop-up's fit to the page answers later.
    inPage("window.external.SetPopupClientWindowSize(400, 300); true");
    EXPECT_TRUE(processUntil([&] { return window_->popup()->size() == QSize(400, 300); }));

    inPage("location.href = 'movaro:closepopup'; true");
    EXPECT_TRUE(processUntil([&] { return !window_->popup()->isVisible(); }));
}

TEST_F(MainWindowCommandEngineTest, TellsItsDirectChildWindowsWhenTheApplicationBecomesActiveOrInactive) {
    auto listen = [](QObject* owner, std::vector<uintptr_t>& heard) {
        return std::make_unique<platform::ui::MessageWindow>(owner, [&heard](unsigned code, uintptr_t wParam, intptr_t) {
            if (code == CEFWebViewDialog::ApplicationActivatedMessage)
                heard.push_back(wParam);
        });
    };
    // A child window (as the music window is), one inside it, and a window
    // the main window owns (as a pop-up is).
    QWidget child(window_.get());
    QWidget grandchild(&child);
    QDialog owned(window_.get());
    std::vector<uintptr_t> heardByChild;
    std::vector<uintptr_t> heardDeeper;
    auto ofChild = listen(&child, heardByChild);
    auto ofGrandchild = listen(&grandchild, heardDeeper);
    auto ofOwned = listen(&owned, heardDeeper);

    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    heardByChild.clear();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ((std::vector<uintptr_t>{1, 0, 1}), heardByChild) << "sent at once, once per change";
    EXPECT_TRUE(heardDeeper.empty());
}

TEST_F(MainWindowEngineTest, LeadsThroughTheStoreAppStepsAsTheirStateChanges) {
    int state = 0;
    window_->pageFlow().storeAppState = [&] { return state; };
    ASSERT_TRUE(service_.start());
    window_->showWithMode(MainWindowPageFlow::StoreAppUpgrade);
    ASSERT_TRUE(waitForPage("asset://local/DownloadApp.html"));
    EXPECT_EQ("App Update", window_->windowTitle().toStdString());
    // The main window's own requests wait while the store-app pages are up.
    window_->navigateWhenReady(L"forcesync");
    window_->showWithMode(MainWindowPageFlow::Start);
    EXPECT_EQ(MainWindowPageFlow::StoreAppUpgrade, window_->getPageMode());

    state = 2;
    ASSERT_TRUE(waitForPage("asset://local/SignInApp.html"));
    state = 6;
    ASSERT_TRUE(waitForPage("asset://local/ReadyToUninstall.html"));
    inPage("location.href = 'movaro:cancelupgrade'; true");
    ASSERT_TRUE(waitForPage(mainPage("p_lcl=en_US")));
    EXPECT_EQ("Movaro Lumbra", window_->windowTitle().toStdString());
}

TEST_F(MainWindowEngineTest, ALostServiceShowsItsPageUnlessTheComputerSleeps) {
    ASSERT_TRUE(service_.start());
    window_->showWithMode(MainWindowPageFlow::Start);
    ASSERT_TRUE(waitForPage(mainPage("p_lcl=en_US")));
    inPage("window.marker = 1; true");

    // Lost while the computer sleeps: the page stays; after the wake-up the
    // service channel comes back without a new start of the main flow.
    window_->onPowerEvent(true);
    service_.stop();
    // Each channel's reader finds its own loss, the service channel's maybe
    // well after the status channel's: both are taken in before the wake-up,
    // or the later one would count as a loss while awake.
    ASSERT_TRUE(processUntil([&] { return !window_->isServiceReachable() && !window_->hasServiceChannel(); }));
    window_->onPowerEvent(false);
    ASSERT_TRUE(service_.start());
    ASSERT_TRUE(processUntil([&] { return window_->isServiceReachable(); }));
    inPage("window.external.InvokeNativeMethod('{\"name\":\"GetDevices\"}'); true");
    ASSERT_TRUE(processUntil([&] { return inPage("window.events.length").toInt() == 1; }));
    EXPECT_EQ(1, inPage("window.marker").toInt());
    EXPECT_EQ(mainPage("p_lcl=en_US"), inPage("location.href").toString().toStdString());

    // Awake, the stopped service's page follows the loss.
    service_.stop();
    ASSERT_TRUE(waitForPage("asset://local/ServiceNotRunning.html"));
}

TEST_F(MainWindowEngineTest, TheLossOfAReplacedServiceConnectionLeavesTheNewOneAndThePage) {
    ASSERT_TRUE(service_.start());
    window_->showWithMode(MainWindowPageFlow::Start);
    ASSERT_TRUE(waitForPage(mainPage("p_lcl=en_US")));
    inPage("window.marker = 1; true");

    // The notice of a connection that ended just as the window replaced it
    // arrives after the new one is up.
    window_->messageWindow().postMessage(MainWindowChannels::ServiceLostMessage, 0, 0);
    inPage("window.external.InvokeNativeMethod('{\"name\":\"GetDevices\"}'); true");
    ASSERT_TRUE(processUntil([&] { return inPage("window.events.length").toInt() == 1; }));
    EXPECT_EQ(1, inPage("window.marker").toInt());
    EXPECT_EQ(mainPage("p_lcl=en_US"), inPage("location.href").toString().toStdString());
}

TEST_F(MainWindowEngineTest, ShowsItsPagesAfterWaitingForAnotherClientsMutex) {
    const std::string flock = testsupport::findProgram("flock");
    if (flock.empty())
        GTEST_SKIP() << "flock is not installed";
    // Another client, a process of its own, holds the client-wide mutex.
    platform::NamedMutex probe(MovaroWinToolkit::Utf16ToUtf8(Settings::instance().getClientMutexName()));
    testpeers::ChildProcess holder;
    ASSERT_TRUE(holder.start({flock, "--no-fork", "-x", probe.path(), "sleep", "120"}, testsupport::rootPath("flock.log")));
    ASSERT_TRUE(testsupport::waitFor([&] {
        if (!probe.tryLock())
            return true;
        probe.unlock();
        return false;
    }));

    ASSERT_TRUE(service_.start());
    window_->showWithMode(MainWindowPageFlow::Start);
    ASSERT_TRUE(waitForPage(mainPage("p_lcl=en_US")));
    holder.stop();
}

// The window hands the service's answers and the music sign-in's state to
// the client library whatever page it shows: the program's own pages take
// them without a script error.
TEST_F(MainWindowCommandEngineTest, ItsOwnPagesTakeTheTextsMeantForTheClientLibrary) {
    const std::string texts = MainWindowScripts::notifyMusicStatusChanged(true) +
                              MainWindowScripts::onDaemonEvent(R"({"id":"1","name":"GetStatus"})");
    const char* const pages[] = {"DownloadApp", "InitialConnectionHint", "Loading", "LoadingSimple", "Login",
                                 "MainPage", "MusicTrackerNotFound", "NetworkError", "ReadyToUninstall",
                                 "ServerError", "ServiceConnectionError", "ServiceNotRunning", "SignInApp",
                                 "Troubleshooting"};
    window_->showWithMode(MainWindowPageFlow::Start);
    ASSERT_TRUE(waitForPage("asset://local/ServiceNotRunning.html"));
    for (const char* page : pages) {
        const std::string url = std::string("asset://local/") + page + ".html";
        inPage("location.href = '" + url + "'; true");
        ASSERT_TRUE(waitForPage(url));
        EXPECT_EQ("taken", inPage("try { " + texts + " 'taken'; } catch (e) { String(e); }").toString().toStdString())
            << page;
    }
}

}  // namespace
