// The main window's music hookup in the real engine (offscreen) on a music
// context signed in at the stand-in web API, with the stand-in sync service:
// the music entry, the native sign-in, the screens over the window and their
// end. Screenshots land beside the test program.
#include "app/CEFWebViewDialog.h"
#include "app/MainWindowMusicHookup.h"
#include "app/MusicFeature.h"
#include "music/context/MVMusicContext.h"
#include "music/device/BackgroundThreads.h"
#include "music/ui/flow/MVMusicFlowController.h"
#include "settings/Settings.h"
#include "settings/TavrinoConfig.h"
#include "tests/support/DialogTestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/SiteTestSupport.h"
#include "tests/support/TestSupport.h"
#include "uikit/WindowClock.h"
#include "webview/Browser.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QUrl>

#include <memory>
#include <string>

using namespace enginetest;

namespace {

// The client web application's page: a stub of its client library that
// keeps the music states the program hands it.
const char* const ClientPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Client</title>
<script>
window.musicStatus = [];
var DaemonAPI = { instance: { isInitialized: function () { return true; },
  communicator: { onDaemonEvent: function () {},
                  onMusicStatusChanged: function (e) { window.musicStatus.push(e.name + " " + e.status); } } },
  getInstance: function () { return DaemonAPI.instance; } };
function setOptionsLinkVisible() {}
function setAppVersionString() {}
</script></head><body><h1>Client web application</h1></body></html>)";

const char* const Account = "ann@example.com";
const char* const Password = "Tr0ub4dor&3";

class MusicHookupEngineTest : public sitetest::WebApiTest {
protected:
    void SetUp() override {
        engineApp();
        WebApiTest::SetUp();
        if (HasFatalFailure())
            return;
        webApi_->setAccount(Account, Password);
        addSecret(Password);
        const std::string page = testsupport::rootPath("client/app.html");
        testsupport::writeFile(page, ClientPage);
        mainPage_ = QUrl::fromLocalFile(QString::fromStdString(page)).toString().toStdString();
        Settings& settings = Settings::instance();
        TavrinoConfig config(settings.getConfigFilePath());
        ASSERT_TRUE(config.setString(Settings::MainPageURLKey, page));
        ASSERT_TRUE(config.setString(Settings::CheckStatusDisabledKey, "true"));
        // The updater is set up with a feed that is never fetched here.
        ASSERT_TRUE(settings.writeRegistryString(Settings::UpdateURLValue,
                                                 "https://127.0.0.1:" + std::to_string(testsupport::freePort()) + "/f"));

        MVMusicContext::Dependencies dependencies = MVMusicContext::Dependencies::standard();
        dependencies.clock = std::make_shared<MV::WindowClock>();
        dependencies.trackerResolver = nullptr;
        context_ = std::make_unique<MVMusicContext>(0, dependencies);
        window_ = std::make_unique<CEFWebViewDialog>();
        hookup_ = std::make_unique<MainWindowMusicHookup>(*window_, *context_, nullptr);
        window_->music = hookup_.get();
        engineApp().setV8Handler(window_.get());
        window_->showWithMode(MainWindowPageFlow::Start);
        ASSERT_TRUE(waitForPage(mainPage("p_lcl=en_US")));
    }

    void TearDown() override {
        if (window_) {
            engineApp().setV8Handler(nullptr);
            if (window_->isVisible()) {
                window_->close();
                processUntil([&] { return !window_->isVisible(); });
            }
            window_->music = nullptr;
            hookup_.reset();
            window_.reset();
            QCoreApplication::processEvents();
        }
        context_.reset();
        EXPECT_TRUE(Music::BackgroundThreads::instance().waitUntilIdle(std::chrono::seconds(60)));
        if (webApi_)
            WebApiTest::TearDown();
    }

    std::string mainPage(const std::string& query) const { return mainPage_ + "?" + query; }

    bool waitForPage(const std::string& url) {
        const QUrl expected(QString::fromStdString(url));
        return processUntil([&] {
            std::shared_ptr<Browser> browser = window_->GetBrowser();
            return browser && QUrl(QString::fromStdString(browser->GetURL())) == expected &&
                   QUrl(evaluate(pageOf(*browser), "location.href").toString()) == expected &&
                   evaluate(pageOf(*browser), "document.readyState").toString() == "complete";
        });
    }
    QVariant inPage(const std::string& script) { return evaluate(pageOf(*window_->GetBrowser()), script); }
    void navigate(const std::string& url) { inPage("location.href = '" + url + "'; true"); }
    void signInNatively(const std::string& password) {
        navigate(std::string("movaro:musicNative?username=ann%40example.com&password=") + password);
    }

    // The sign-in page hands over the tokens of an account with a music
    // watch; the screens then open over the main page.
    void signInWithPageTokens() {
        webApi_->setTokens("page-access", "page-refresh");
        inPage("window.external.UpdateOAuthTokens('page-access', 'page-refresh'); "
               "window.external.FinishMusicSetup(); true");
        ASSERT_TRUE(processUntil([&] { return hookup_->musicFlowController() != nullptr; }));
        EXPECT_TRUE(hookup_->isSignedIn());
        EXPECT_EQ("ABC12", hookup_->userId());
    }

    bool closingBlocked() const {
        return window_->blockedCommands.count(InPageCommand::Close) == 1 &&
               window_->blockedCommands.count(InPageCommand::CloseAndGoTo) == 1;
    }

    std::string mainPage_;
    std::unique_ptr<MVMusicContext> context_;
    std::unique_ptr<CEFWebViewDialog> window_;
    std::unique_ptr<MainWindowMusicHookup> hookup_;
};

TEST_F(MusicHookupEngineTest, ARefusedOrDevicelessNativeSignInIsLoggedAndShowsTheSignInPageAgain) {
    // Refused: logged, and the web sign-in form of the main page (the
    // setting is missing) comes up again.
    signInNatively("wrong");
    ASSERT_TRUE(waitForPage(mainPage("mode=ipAddress&p_lcl=en_US")));
    EXPECT_TRUE(window_->isMusicLoginPending());
    EXPECT_EQ(1u, logLinesWith("[MVMusicLoginManager]: Wrong credentials for account ann@example.com").size());

    // An account without a music watch, with the program's own sign-in page.
    ASSERT_TRUE(Settings::instance().writeRegistryDWORD("UseOnlineLoginFormForMusic", 0));
    webApi_->setReply(testpeers::StandInWebApi::Devices, {200, R"([{"id":"2","features":["WIFI"]}])"});
    signInNatively("Tr0ub4dor%263");
    ASSERT_TRUE(waitForPage("asset://local/Login.html"));
    EXPECT_TRUE(window_->isMusicLoginPending());
    EXPECT_EQ(1u, logLinesWith("[MVMusicLoginManager]: Account ann@example.com has not paired tracker").size());
    EXPECT_FALSE(hookup_->isSignedIn());
    EXPECT_EQ(nullptr, hookup_->musicFlowController());

    // Accepted from that page: the screens open over it.
    webApi_->clearReply(testpeers::StandInWebApi::Devices);
    signInNatively("Tr0ub4dor%263");
    ASSERT_TRUE(processUntil([&] { return hookup_->musicFlowController() != nullptr; }));
    EXPECT_TRUE(hookup_->isSignedIn());
    EXPECT_EQ(Account, context_->loginManager()->userInfo().name);
    EXPECT_TRUE(closingBlocked());
}

TEST_F(MusicHookupEngineTest, TheScreensOpenOnceBlockClosingAndGoFromInsideTheirOwnEnd) {
    ASSERT_NO_FATAL_FAILURE(signInWithPageTokens());
    ASSERT_TRUE(processUntil([&] { return inPage("window.musicStatus.length").toInt() == 1; }));
    EXPECT_EQ("MusicStatusChanged 1", inPage("window.musicStatus.join()").toString().toStdString());
    EXPECT_TRUE(closingBlocked());

    MVMusicFlowController* flow = hookup_->musicFlowController();
    QWidget* screen = flow->currentPage()->viewController();
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(window_.get(), screen->parentWidget());
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(processUntil([&] { return screen->width() > 0; }));
    dialogtest::saveScreenshot(*window_, "MainWindow-MusicScreens");

    // A second music entry keeps the screens shown.
    window_->showWithMode(4);
    EXPECT_EQ(flow, hookup_->musicFlowController());
    EXPECT_EQ("Main Menu", hookup_->backButtonTitle());

    // Back to the main menu from inside the flow's own handler: the screens
    // go, closing works again, and the main page stays as it is.
    flow->window().postMessage(MVMusicFlowController::FinishMessage, MVMusicFlowResultBack, 0);
    ASSERT_TRUE(processUntil([&] { return hookup_->musicFlowController() == nullptr; }));
    EXPECT_FALSE(closingBlocked());
    EXPECT_EQ(QUrl(QString::fromStdString(mainPage("p_lcl=en_US"))),
              QUrl(QString::fromStdString(window_->GetBrowser()->GetURL())));

    // A sign-out reaches the page at once.
    hookup_->logout(false);
    ASSERT_TRUE(processUntil([&] { return inPage("window.musicStatus.length").toInt() == 2; }));
    EXPECT_EQ("MusicStatusChanged 1,MusicStatusChanged 0", inPage("window.musicStatus.join()").toString().toStdString());
}

TEST_F(MusicHookupEngineTest, SigningOutInTheScreensShowsTheSignInPage) {
    ASSERT_NO_FATAL_FAILURE(signInWithPageTokens());
    hookup_->logout(true);
    ASSERT_TRUE(waitForPage(mainPage("mode=ipAddress&p_lcl=en_US")));
    EXPECT_EQ(nullptr, hookup_->musicFlowController());
    EXPECT_FALSE(closingBlocked());
    EXPECT_FALSE(hookup_->isSignedIn());
}

TEST(MusicFeatureTest, TheMainPagesHostChoosesTheWebApiEnvironment) {
    const struct {
        const char* url;
        int environment;
    } cases[] = {
        {"https://www.example.com/app", 0},     {"https://qa1.example.com/app", 1},
        {"https://QA2-web.example.com/app", 2}, {"https://qa3.example.com:8443/", 3},
        {"https://webqa2.example.com/app", 0},  {"not a url", 0},
        {"", 0},                                {"/opt/movaro/MainPage.html", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.environment, MusicFeature::environmentFor(c.url)) << c.url;
}

}  // namespace
