/*
 * Runs one web engine for the whole test process and lets tests script its pages, picture them and
 * answer bridge calls. engineApp() builds the engine on first use in a function-local static, and
 * a GoogleTest environment takes it down after the tests, so they share one engine and none starts
 * unless asked for. Script results and drawn frames arrive only while events are processed, so
 * evaluate() and saveScreenshot() wait through processUntil(). BridgeHandler uses none of that
 * state: it records calls and answers from fixed values.
 */
#include "tests/support/EngineTestSupport.h"

#include "tests/support/QtTestApp.h"
#include "webview/BrowserCommandLine.h"
#include "webview/LocalSchemeHandlerFactory.h"
#include "webview/QtBrowser.h"
#include "webview/WebEngine.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdlib>

namespace enginetest {

namespace {

class TestClientApp : public ClientApp {
public:
    void OnBeforeCommandLineProcessing(BrowserCommandLine& commandLine) override {
        BrowserCommandLine::appendWebViewSwitches(commandLine);
    }
};

struct Engine {
    std::unique_ptr<QApplication> application;
    std::unique_ptr<TestClientApp> app;
};

Engine& engine() {
    static Engine instance;
    return instance;
}

class EngineEnvironment : public testing::Environment {
public:
    void TearDown() override {
        Engine& running = engine();
        if (!running.app)
            return;
        // Pending events run first; then the engine shuts down and its client app goes while the
        // QApplication still exists.
        QCoreApplication::processEvents();
        running.app->shutdownCef();
        running.app.reset();
        running.application.reset();
    }
};

// GoogleTest owns and deletes the environment. The static initialiser registers it before main()
// runs the tests.
[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace

ClientApp& engineApp() {
    Engine& running = engine();
    if (!running.app) {
        // No network here: the engine's own background traffic stays off.
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS",
                 "--disable-background-networking --disable-component-update --no-first-run", 1);
        // Qt WebEngine takes custom schemes only before the application object exists, so this
        // comes ahead of the QApplication.
        ClientApp::OnRegisterCustomSchemes();
        // QApplication keeps referring to argc and argv, so they must outlive it; hence the static
        // storage.
        static int argc = 1;
        static char name[] = "webview_engine_tests";
        static char* argv[] = {name, nullptr};
        running.application = std::make_unique<QApplication>(argc, argv);
        running.app = std::make_unique<TestClientApp>();
        EXPECT_TRUE(running.app->initializeCef());
        WebEngine::RegisterSchemeHandlerFactory("asset", "", std::make_shared<LocalSchemeHandlerFactory>());
    }
    return *running.app;
}

bool engineStarted() {
    return engine().app != nullptr;
}

bool processUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return testsupport::processEventsUntil(condition, timeout);
}

QWebEnginePage* pageOf(Browser& browser) {
    // The cast is unchecked: the browser must be a QtBrowser.
    return static_cast<QtBrowser&>(browser).page();
}

QVariant evaluate(QWebEnginePage* page, const std::string& script) {
    bool done = false;
    QVariant result;
    page->runJavaScript(QString::fromStdString(script), [&](const QVariant& value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(processUntil([&] { return done; })) << script;
    return result;
}

std::string saveScreenshot(Browser& browser, const std::string& name) {
    // Web fonts in use finish loading, then a few frames are drawn.
    QWebEnginePage* page = pageOf(browser);
    EXPECT_TRUE(processUntil([&] {
        return evaluate(page, "document.fonts.status === 'loaded' && "
                              "Array.from(document.fonts).every(f => f.status !== 'loading')")
            .toBool();
    }));
    // The first tick runs at once and counts 1; ticks 2, 3 and 4 each come from an animation
    // frame, and at 4 no further frame is requested.
    evaluate(page, "window.movaroFrames = 0; (function tick() { if (++window.movaroFrames < 4) "
                   "requestAnimationFrame(tick); })(); true");
    EXPECT_TRUE(processUntil([&] { return evaluate(page, "window.movaroFrames").toInt() >= 4; }));
    QDir folder(QCoreApplication::applicationDirPath() + "/screenshots");
    folder.mkpath(".");
    QString path = folder.filePath(QString::fromStdString(name) + ".png");
    QWidget* view = browser.GetWindowHandle();
    EXPECT_TRUE(view && view->grab().save(path)) << path.toStdString();
    return path.toStdString();
}

// The result tells whether the call was accepted, and retval carries the answer. Unknown names,
// and LoadURL with anything but one string, give false; the storage and option functions give true
// even for wrong arguments and then leave retval untouched.
bool BridgeHandler::Execute(const std::string& name, const BridgeValueList& arguments, BridgeValue& retval) {
    calls.push_back({name, arguments});
    auto strings = [&](size_t count) {
        if (arguments.size() != count)
            return false;
        for (const BridgeValue& argument : arguments) {
            if (!argument.isString())
                return false;
        }
        return true;
    };
    if (name == "LoadURL")
        return strings(1);
    if (name == "Log") {
        // An unsigned 2 with "hi" is kept as "2:hi"; other arguments are accepted but show up only
        // in calls.
        if (arguments.size() == 2 && arguments[0].isUInt() && arguments[1].isString())
            logged.push_back(std::to_string(arguments[0].getUIntValue()) + ":" + arguments[1].getStringValue());
        return true;
    }
    if (name == "GetClientAppVersion") {
        retval = BridgeValue::fromString("1.0.0.0");
        return true;
    }
    if (name == "StorePersistent") {
        if (strings(2))
            retval = BridgeValue::fromBool(true);
        return true;
    }
    if (name == "GetPersistent") {
        if (strings(1) && arguments[0].getStringValue() == "lastTab")
            retval = BridgeValue::fromString("music");
        return true;
    }
    if (name == "GetConfigFileOption") {
        if (strings(1) && arguments[0].getStringValue() == "timezone")
            retval = BridgeValue::fromInt(3600000);
        else if (strings(1) && arguments[0].getStringValue() == "locale")
            retval = BridgeValue::fromString("en_US");
        return true;
    }
    return false;
}

}  // namespace enginetest
