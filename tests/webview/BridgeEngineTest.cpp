/*
 * Runs the bridge between page scripts and the program in the real engine, along with the client's
 * callbacks for navigation, focus, keys, downloads and closing. The fixture installs a recording
 * handler, configures a main page origin and creates a browser; show() then loads a fixed document
 * under an origin of the test's choice. A script's call on window.external goes through a prompt
 * to the engine, which judges the caller's origin and may pass it to the handler, and the answer
 * returns as a script value. Tests compare that value with what the handler and client recorded.
 */
#include "settings/Settings.h"
#include "settings/TavrinoConfig.h"
#include "tests/support/TestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/webview/RecordingClient.h"
#include "webview/LocalSchemeHandlerFactory.h"
#include "webview/ResourceHandler.h"
#include "webview/WebEngine.h"

#include <gtest/gtest.h>

#include <QtWebEngineCore/QWebEnginePage>
#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <string>
#include <utility>

using namespace enginetest;

namespace {

// The tests find these elements by id. The two inputs are editable and the button is not, which
// the focus test relies on; the link carries a command instead of an address.
const char* const kTestPage = R"(<!DOCTYPE html><html><body>
<input id="first" type="email"><input id="second" type="password"><button id="button">Go</button>
<a id="command" href="movaro:restart">Try Again</a>
</body></html>)";

// A page of the configured main page's origin, in the real engine, with the
// test's handler behind window.external.
class BridgeEngineTest : public testing::Test {
protected:
    // Installs the handler and the trusted origin before the browser exists, so that its first
    // page already finds both.
    void SetUp() override {
        engineApp().setV8Handler(&handler_);
        // Nothing has to listen on this port: show() supplies the document itself, and only the
        // origin's text counts.
        origin_ = "http://127.0.0.1:" + std::to_string(testsupport::freePort());
        ASSERT_TRUE(TavrinoConfig(Settings::instance().getConfigFilePath())
                        .setString(Settings::MainPageURLKey, origin_ + "/client/app"));
        browser_ = WebEngine::CreateBrowser(&client_, nullptr, "");
        ASSERT_TRUE(browser_);
        ASSERT_TRUE(processUntil([&] { return client_.created_ == 1; }));
    }

    // Runs even if SetUp() failed halfway, hence the check for a browser. The application drops
    // its pointer to the handler first, because the handler dies with the fixture.
    void TearDown() override {
        engineApp().setV8Handler(nullptr);
        for (const auto& popup : client_.popups())
            popup->CloseBrowser(true);
        if (browser_)
            browser_->CloseBrowser(true);
        // Expects one final callback for the main browser and one for each pop-up, so two with a
        // single pop-up. Until then the engine may still call client_.
        processUntil([&] { return client_.beforeCloses.size() == 1 + client_.popups().size(); });
    }

    // Loads the test document as if it had come from baseUrl, without a request to that address.
    // Loading is asynchronous, so the load end is awaited before any script runs. The function
    // returns void because ASSERT_TRUE needs that.
    void show(const std::string& baseUrl) {
        size_t ends = client_.loadEnds.size();
        pageOf(*browser_)->setHtml(QString::fromUtf8(kTestPage), QUrl(QString::fromStdString(baseUrl)));
        ASSERT_TRUE(processUntil([&] { return client_.loadEnds.size() > ends; }));
    }

    // The call's result as the page sees it: "undefined" or its JSON.
    std::string call(const std::string& expression, Browser* in = nullptr) {
        std::string script = "(function(){ var r = " + expression +
                             "; return r === undefined ? 'undefined' : JSON.stringify(r); })()";
        return evaluate(pageOf(in ? *in : *browser_), script).toString().toStdString();
    }

    // The browser is declared after the handler and the client it refers to, so it is released
    // before them.
    BridgeHandler handler_;
    RecordingClient client_;
    std::shared_ptr<Browser> browser_;
    std::string origin_;
};

// The result is compared with the exact text from call(). reachesHandler tells whether the handler
// must see the call, which separates "the handler refused it" from "it was stopped on the way".
struct CallCase {
    const char* expression;
    const char* result;
    bool reachesHandler;
};

// Values of every kind cross the bridge both ways, with their types intact,
// so that the handlers' argument checks see what the page passed.
const CallCase kCalls[] = {
    {"window.external.GetClientAppVersion()", "\"1.0.0.0\"", true},
    {"window.external.GetClientAppVersion(1, 'ignored')", "\"1.0.0.0\"", true},
    {"window.external.Log('3', 'level as text')", "undefined", true},
    {"window.external.Log(7, 'seven')", "undefined", true},
    {"window.external.Log(-1, 'negative')", "undefined", true},
    {"window.external.Log(1.5, 'fraction')", "undefined", true},
    {"window.external.Log(4)", "undefined", true},
    {"window.external.StorePersistent('lastTab', 'music')", "true", true},
    {"window.external.StorePersistent('lastTab')", "undefined", true},
    {"window.external.StorePersistent('lastTab', {})", "undefined", true},
    {"window.external.GetPersistent('lastTab')", "\"music\"", true},
    {"window.external.GetPersistent('nothing')", "undefined", true},
    {"window.external.GetConfigFileOption('timezone')", "3600000", true},
    {"window.external.GetConfigFileOption('locale')", "\"en_US\"", true},
    {"window.external.GetConfigFileOption('other')", "undefined", true},
    {"window.external.LoadURL(5)", "undefined", true},
    {"window.external.GetBLEStatus()", "undefined", true},
    {"window.external.GetPersistent('music.credentials')", "undefined", false},
    {"window.external.StorePersistent('music.credentials', 'x')", "undefined", false},
    {"window.external.DeletePersistent('music.user_info')", "undefined", false},
};

// The rows run in order on one page with one handler: "lastTab" is stored by an earlier row and
// read by a later one, so the order of the table matters.
TEST_F(BridgeEngineTest, CallsWithRightAndWrongArgumentsGetTheHandlersAnswers) {
    show(origin_ + "/client/app");
    for (const CallCase& c : kCalls) {
        size_t before = handler_.calls.size();
        EXPECT_EQ(call(c.expression), c.result) << c.expression;
        // The rows for 'music.credentials' and 'music.user_info' must leave the count unchanged:
        // those keys are refused before the handler is asked.
        EXPECT_EQ(handler_.calls.size(), before + (c.reachesHandler ? 1 : 0)) << c.expression;
    }
    // Of the five Log calls only the one with a whole, non-negative number and a message is
    // logged. The others reach the handler and are turned down by its argument checks.
    EXPECT_EQ(handler_.logged, std::vector<std::string>{"7:seven"});
    ASSERT_FALSE(handler_.calls.empty());
    // Index 7 is the eighth row, StorePersistent('lastTab', 'music'). It equals the row's position
    // because all rows before it reach the handler; a row inserted above it shifts the index.
    const auto& storeCall = handler_.calls[7];
    ASSERT_EQ(storeCall.name, "StorePersistent");
    EXPECT_EQ(storeCall.arguments.size(), 2u);
}

TEST_F(BridgeEngineTest, EveryPageHasTheTwentyThreeFunctionsInOrder) {
    show(origin_ + "/client/app");
    std::string names;
    // Builds "a,b,c" without a leading comma. Object.keys() lists names in the order in which they
    // were added, so the comparison covers the order as well as the names.
    for (const std::string& name : ClientApp::bridgeFunctions())
        names += (names.empty() ? "" : ",") + name;
    EXPECT_EQ(evaluate(pageOf(*browser_), "Object.keys(window.external).join(',')").toString().toStdString(), names);
}

TEST_F(BridgeEngineTest, WithoutAHandlerEveryCallIsUndefined) {
    show(origin_ + "/client/app");
    // The handler is removed after the page has loaded, which shows that it is looked up at each
    // call and not bound to the page.
    engineApp().setV8Handler(nullptr);
    EXPECT_EQ(call("window.external.GetClientAppVersion()"), "undefined");
    EXPECT_TRUE(handler_.calls.empty());
}

// The function can still be called on such a page and throws nothing; it merely gives undefined.
// The empty call list shows that the refusal comes before the handler.
TEST_F(BridgeEngineTest, PagesOfOtherOriginsGetUndefined) {
    for (const std::string& base : {std::string("https://untrusted.example/"), origin_ + "1/client/app"}) {
        show(base);
        EXPECT_EQ(call("window.external.GetClientAppVersion()"), "undefined") << base;
    }
    EXPECT_TRUE(handler_.calls.empty());
}

// Any page can reach the prompt behind window.external and send it whatever
// it likes: a malformed request gets no answer and ends nothing.
TEST_F(BridgeEngineTest, MalformedRequestsOfAnyPageGetNoAnswer) {
    // Arrays nested 1100 deep, sent once as a call's arguments and once as the whole request, to
    // check that deep nesting is turned away without harm.
    const std::string deep = std::string(1100, '[') + std::string(1100, ']');
    // Covers wrong types for each key, a focus report mixed with a call, a repeated key and text
    // that ends too early. None holds a single quote or backslash, so each can be put into the
    // script's quoted string unescaped.
    const std::string requests[] = {R"({"focus":"x"})", R"({"focus":[1]})", R"({"focus":true,"f":1})",
                                    R"({"f":"GetClientAppVersion","a":)" + deep + "}", deep,
                                    R"({"f":["GetClientAppVersion"],"a":[]})", R"({"f":"GetClientAppVersion","a":{}})",
                                    R"({"f":"GetClientAppVersion","a":[],"f":"Log"})", "{"};
    // The trusted origin is tried too, so the refusal is shown to come from the request's form and
    // not only from the page's origin.
    for (const std::string& base : {origin_ + "/client/app", std::string("https://untrusted.example/")}) {
        show(base);
        for (const std::string& request : requests) {
            std::string script = "prompt('\\u0001movaro-bridge\\u0001" + request + "', '')";
            EXPECT_EQ(evaluate(pageOf(*browser_), script).toString().toStdString(), "{}") << base << " " << request;
        }
    }
    EXPECT_TRUE(handler_.calls.empty());
    EXPECT_TRUE(client_.messages.empty()) << "no focus change was reported";
    show(origin_ + "/client/app");
    // A valid call afterwards proves that the bridge still works after all the malformed ones.
    EXPECT_EQ(call("window.external.GetClientAppVersion()"), "\"1.0.0.0\"");
}

// A frame of another origin inside a trusted page is judged by its own
// origin, not by the page around it.
TEST_F(BridgeEngineTest, AFrameOfAnotherOriginInsideATrustedPageGetsUndefined) {
    show(origin_ + "/client/app");
    // Without allow-same-origin the sandbox gives the frame an origin of its own, where srcdoc
    // would otherwise inherit the page's. allow-modals is needed because the bridge uses prompt();
    // without it the sandbox, and not the origin check, would stop the call. The frame reports
    // through postMessage and the page's title.
    evaluate(pageOf(*browser_), R"(
        window.addEventListener('message', function (e) { document.title = 'frame:' + e.data; });
        var frame = document.createElement('iframe');
        frame.sandbox = 'allow-scripts allow-modals';
        frame.srcdoc = '<script>var r; try { r = typeof window.external.GetClientAppVersion + ":" + ' +
            'String(window.external.GetClientAppVersion()); } catch (e) { r = "no bridge"; } ' +
            'parent.postMessage(r, "*");</scr' + 'ipt>';
        document.body.appendChild(frame);
        true)");
    ASSERT_TRUE(processUntil([&] { return pageOf(*browser_)->title().startsWith("frame:"); }));
    // "function" shows that the frame has the bridge, "undefined" that its call got no answer. A
    // missing bridge would read "frame:no bridge".
    EXPECT_EQ(pageOf(*browser_)->title().toStdString(), "frame:function:undefined");
    EXPECT_TRUE(handler_.calls.empty());
    EXPECT_EQ(call("window.external.GetClientAppVersion()"), "\"1.0.0.0\"") << "the page itself is answered";
}

// Serves one page of the test's own for every "asset" request.
class TestPageFactory : public SchemeHandlerFactory {
public:
    explicit TestPageFactory(std::string html) : html_(std::move(html)) {}
    // Each request gets a Page of its own, with its own copy of the text and its own reading
    // position, so requests cannot disturb one another.
    std::unique_ptr<ResourceHandler> Create(Browser*, const std::string&, const ResourceRequest&) override {
        return std::make_unique<Page>(html_);
    }

private:
    class Page : public ResourceHandler {
    public:
        explicit Page(std::string html) : html_(std::move(html)) {}
        bool ProcessRequest(const ResourceRequest&) override { return true; }
        void GetResponseHeaders(ResourceResponse& response, int64_t& length) override {
            response.status = 200;
            response.mimeType = "text/html";
            length = static_cast<int64_t>(html_.size());
        }
        // Hands out the text piece by piece: 10 bytes read through a 4-byte buffer come as 4, 4
        // and 2, and the next call reports 0 bytes and returns false, which ends the response. at_
        // never passes the size, so the subtraction cannot wrap.
        bool ReadResponse(char* buffer, int bytesToRead, int& bytesRead) override {
            bytesRead = std::min<int>(bytesToRead, static_cast<int>(html_.size() - at_));
            std::copy_n(html_.data() + at_, bytesRead, buffer);
            at_ += static_cast<size_t>(bytesRead);
            return bytesRead > 0;
        }
        void Cancel() override {}

    private:
        std::string html_;
        size_t at_ = 0;
    };
    std::string html_;
};

// The pop-up's own script calls the bridge while its first document loads.
TEST_F(BridgeEngineTest, APopUpsCallsReachTheSameHandler) {
    // Takes the place of the built-in pages for the "asset" scheme, so that the pop-up's document
    // can be the test's own.
    ASSERT_TRUE(WebEngine::RegisterSchemeHandlerFactory(
        "asset", "",
        std::make_shared<TestPageFactory>(
            "<script>document.title = String(window.external.GetClientAppVersion())</script>")));
    // Built-in pages open built-in pages; remote pages reach none of them.
    show("asset://local/opener.html");
    evaluate(pageOf(*browser_), "window.open('asset://local/popup.html'); true");
    ASSERT_TRUE(processUntil([&] { return client_.popups().size() == 1; }));
    std::shared_ptr<Browser> popup = client_.popups().front();
    EXPECT_TRUE(popup->IsPopup());
    ASSERT_TRUE(processUntil([&] { return pageOf(*popup)->title() == "1.0.0.0"; }))
        << pageOf(*popup)->title().toStdString();
    // The opener's document makes no calls, so the single one recorded is the pop-up's.
    ASSERT_EQ(handler_.calls.size(), 1u);
    // The registration outlives the browser, so the real factory is put back for later tests that
    // load built-in pages.
    WebEngine::RegisterSchemeHandlerFactory("asset", "", std::make_shared<LocalSchemeHandlerFactory>());
}

// Checks both ways to a command, a link and window.open(), first with the client cancelling it and
// then with the client letting it through.
TEST_F(BridgeEngineTest, CommandNavigationsAreInterceptedAndNeverLoad) {
    show(origin_ + "/client/app");
    size_t ends = client_.loadEnds.size();
    evaluate(pageOf(*browser_), "document.getElementById('command').click(); true");
    ASSERT_TRUE(processUntil([&] {
        return std::find(client_.navigations.begin(), client_.navigations.end(), "movaro:restart") !=
               client_.navigations.end();
    }));
    // A new window is reported as a pop-up request and not as a navigation, so it is awaited in
    // another list.
    evaluate(pageOf(*browser_), "window.open('movaro:close'); true");
    ASSERT_TRUE(processUntil([&] { return !client_.popupRequests.empty(); }));
    EXPECT_EQ(client_.popupRequests.front(), "movaro:close");
    EXPECT_TRUE(client_.popups().empty()) << "a pop-up to a command is cancelled";
    // Lets loading settle before the checks that nothing loaded. The result is not asserted,
    // because a cancelled navigation need not change the loading state.
    processUntil([&] { return !client_.loadingStates.empty() && !client_.loadingStates.back(); });
    EXPECT_EQ(client_.loadEnds.size(), ends) << "nothing loaded";
    for (const auto& error : client_.loadErrors)
        EXPECT_EQ(error.code, -3) << "a cancelled navigation ends as aborted: " << error.url;
    EXPECT_EQ(browser_->GetURL(), origin_ + "/client/app");

    // A command that the client lets through still goes nowhere.
    client_.cancelCommands = false;
    size_t errors = client_.loadErrors.size();
    evaluate(pageOf(*browser_), "document.getElementById('command').click(); true");
    ASSERT_TRUE(processUntil([&] { return client_.loadErrors.size() > errors; }));
    EXPECT_EQ(client_.loadErrors.back().url, "movaro:restart");
    // The code must differ from the -3 of a cancelled navigation: this time the load itself
    // failed, because the engine has nothing to show for a command.
    EXPECT_NE(client_.loadErrors.back().code, -3);
    EXPECT_EQ(client_.loadEnds.size(), ends);
}

// Uses a page of a foreign origin, since focus reports do not depend on being trusted.
TEST_F(BridgeEngineTest, FocusMovingBetweenEditableFieldsIsReportedOnce) {
    show("https://untrusted.example/");
    QWebEnginePage* page = pageOf(*browser_);
    evaluate(page, "document.getElementById('first').focus(); true");
    ASSERT_TRUE(processUntil([&] { return client_.messages.size() == 1; }));
    evaluate(page, "document.getElementById('second').focus(); true");
    evaluate(page, "document.getElementById('button').focus(); true");
    // Moving from the first field to the second must report nothing. If it did, that message would
    // be the second one and carry true, and the check for false below would fail.
    ASSERT_TRUE(processUntil([&] { return client_.messages.size() == 2; }));
    EXPECT_TRUE(client_.messages[0].arguments[0].getBoolValue());
    EXPECT_FALSE(client_.messages[1].arguments[0].getBoolValue());
    EXPECT_FALSE(client_.editableFocus());
}

TEST_F(BridgeEngineTest, KeysReachTheClientBeforeThePage) {
    show("https://untrusted.example/");
    // Returning true keeps the key from the page. Only the key-down of A without Ctrl is taken;
    // its release and the B pass through. A letter's Windows key code is its capital, whatever the
    // case typed.
    client_.keyFilter = [](const ClientHandler::KeyEvent& event) {
        return event.type == ClientHandler::KeyEvent::Type::RawKeyDown && event.windowsKeyCode == 'A' &&
               !event.control;
    };
    QWebEnginePage* page = pageOf(*browser_);
    QWidget* view = browser_->GetWindowHandle();
    view->activateWindow();
    evaluate(page, "document.getElementById('first').focus(); true");
    // The web view takes its input through an inner widget, its focus proxy. Key events have to be
    // sent there, so the test waits until it exists.
    ASSERT_TRUE(processUntil([&] { return view->focusProxy() != nullptr; }));
    for (auto [key, text] : {std::pair{Qt::Key_A, "a"}, std::pair{Qt::Key_B, "b"}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(view->focusProxy(), &press);
        QCoreApplication::sendEvent(view->focusProxy(), &release);
    }
    // The B is sent after the A, so a field that holds just "b" shows that the A was withheld and
    // not merely late.
    ASSERT_TRUE(processUntil([&] {
        return evaluate(page, "document.getElementById('first').value").toString() == "b";
    })) << evaluate(page, "document.getElementById('first').value").toString().toStdString();
    EXPECT_EQ(std::count(client_.keys.begin(), client_.keys.end(), 'A'), 2) << "down and up";
}

TEST_F(BridgeEngineTest, ADownloadGoesWhereTheClientSaysAndItsEndIsReported) {
    show(origin_ + "/client/app");
    // A data URL brings its content along, so no server is needed; "%20" stands for a space in the
    // saved text.
    pageOf(*browser_)->download(QUrl("data:text/plain,saved%20by%20the%20page"), "note.txt");
    // The file is read only after the download is reported complete, because before that it may be
    // partly written.
    ASSERT_TRUE(processUntil([&] { return !client_.downloads.empty() && client_.downloads.back().isComplete; }));
    std::string expected = testsupport::rootPath("Home/Documents/note.txt");
    EXPECT_EQ(client_.downloads.back().fullPath, expected);
    EXPECT_EQ(testsupport::readFile(expected), "saved by the page");
}

TEST_F(BridgeEngineTest, ClosingRunsDoCloseThenClosesTheWindowAndTellsTheClient) {
    show(origin_ + "/client/app");
    pageOf(*browser_)->setHtml("<script>document.title = 'A page title'</script>", QUrl(QString::fromStdString(origin_)));
    ASSERT_TRUE(processUntil([&] { return !client_.titles.empty() && client_.titles.back() == "A page title"; }));
    QWidget* window = browser_->GetWindowHandle();
    EXPECT_NE(window->windowTitle().toStdString(), "A page title") << "the page's title is not the window's";

    // Passing false asks the client through DoClose first, which is why doCloses is checked here;
    // the other tests close with true.
    browser_->CloseBrowser(false);
    ASSERT_TRUE(processUntil([&] { return client_.beforeCloses.size() == 1; }));
    EXPECT_EQ(client_.doCloses, 1);
    EXPECT_EQ(client_.beforeCloses.front(), browser_->GetIdentifier());
    EXPECT_EQ(client_.GetBrowser(), nullptr);
    // The browser object outlives its window as long as the test holds it, so the identifier can
    // still be read while the window handle is already null.
    EXPECT_EQ(browser_->GetWindowHandle(), nullptr);
    // Keeps TearDown() from closing the browser again. Its wait ends at once, since the one
    // expected callback has been recorded.
    browser_.reset();
}

}  // namespace
