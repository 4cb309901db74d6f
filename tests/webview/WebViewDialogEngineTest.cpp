/*
 * Runs a real dialog with a real browser and checks it from both sides: what a page gets from a
 * bridge call, and what then happens to the window, the sleep state and the log. Typically a test
 * opens the dialog, which also registers it as the bridge's handler, loads a page under the
 * configured origin and evaluates scripts in it. TestDialog stands between the dialog and the
 * system's sleep call and counts finished loads. Pages load asynchronously, so the tests run the
 * event loop until a condition holds.
 */
#include "settings/Settings.h"
#include "settings/TavrinoConfig.h"
#include "settings/UserStore.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "toolkit/CryptoHelper.h"
#include "webview/Browser.h"
#include "webview/CEFBaseWebViewDialog.h"
#include "webview/CEFPopUpWebViewDialog.h"

#include <gtest/gtest.h>


#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace enginetest;

namespace {

// The base with the system's sleep state faked (no login manager here) and
// its load ends counted.
class TestDialog : public CEFBaseWebViewDialog {
public:
    using CEFBaseWebViewDialog::CEFBaseWebViewDialog;

    void OnLoadEnd(Browser&, bool, int) override { ++loadEnds; }
    // Records the requests that get as far as the system and returns what the test chose, so a
    // failure can be played as well as a success.
    bool setThreadExecutionState(bool disableSleep) override {
        sleepCalls.push_back(disableSleep);
        return sleepWorks;
    }
    bool isSleepDisabled() const { return sleepDisabled; }
    bool closingFlag() {
        std::lock_guard<std::recursive_mutex> guard(lock);
        return isClosing;
    }

    int loadEnds = 0;
    bool sleepWorks = true;
    std::vector<bool> sleepCalls;
};

// Clicks a button of the next modal dialog once it shows. Polled by a timer,
// so that the modal loop it waits for may start below or above it.
void answerNextModal(const char* button, const std::function<void(QWidget&)>& before = {}) {
    // The timer outlives this function, so the application owns it and the lambda holds copies of
    // button and before.
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, before] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped before the click, because a click can run further event loops in which the timer
        // would fire again. It is deleted later because it is still emitting its signal here.
        poll->stop();
        poll->deleteLater();
        if (before)
            before(*modal);
        QTest::mouseClick(modal->findChild<QPushButton*>(button), Qt::LeftButton);
    });
    poll->start(20);
}

class WebViewDialogEngineTest : public testing::Test {
protected:
    // The origin is written to the configuration before a dialog exists. The port needs no server
    // behind it, since showPage hands the HTML to the page directly.
    void SetUp() override {
        engineApp();
        origin_ = "http://127.0.0.1:" + std::to_string(testsupport::freePort());
        ASSERT_TRUE(TavrinoConfig(Settings::instance().getConfigFilePath())
                        .setString(Settings::MainPageURLKey, origin_ + "/client/app"));
    }

    void TearDown() override {
        // The handler is a pointer to the dialog, so it is cleared before the dialog is destroyed.
        engineApp().setV8Handler(nullptr);
        for (CEFBaseWebViewDialog* dialog :
             std::vector<CEFBaseWebViewDialog*>{popup_.get(), static_cast<CEFBaseWebViewDialog*>(dialog_.get())}) {
            if (dialog && dialog->isVisible()) {
                // Lifts a PreventClose that the test may have left, which would otherwise hold up
                // the close with a modal question.
                dialog->allowClose();
                dialog->close();
                processUntil([&] { return !dialog->isVisible(); });
            }
        }
        popup_.reset();
        dialog_.reset();
        QCoreApplication::processEvents();
    }

    // Shows the dialog and waits for its browser.
    void open() {
        if (!dialog_)
            dialog_ = std::make_unique<TestDialog>();
        dialog_->show();
        ASSERT_TRUE(processUntil([&] { return dialog_->GetBrowser() != nullptr; }));
        engineApp().setV8Handler(dialog_.get());
    }

    // A page of the main page's origin, so that the bridge answers it.
    void showPage(const std::string& body) {
        // Taken before the load starts, so that an earlier load cannot satisfy the wait.
        int ends = dialog_->loadEnds;
        pageOf(*dialog_->GetBrowser())
            ->setHtml(QString::fromStdString("<!DOCTYPE html><html><body>" + body + "</body></html>"),
                      QUrl(QString::fromStdString(origin_ + "/client/app")));
        ASSERT_TRUE(processUntil([&] { return dialog_->loadEnds > ends; }));
    }

    // The call's result as the page sees it: "undefined" or its JSON.
    std::string call(const std::string& expression) {
        // JSON.stringify turns undefined into undefined, not text, so that case is named by hand.
        // Strings keep their quotes in JSON and booleans have none, so a page's "true" and true
        // stay apart.
        std::string script = "(function(){ var r = " + expression +
                             "; return r === undefined ? 'undefined' : JSON.stringify(r); })()";
        return evaluate(pageOf(*dialog_->GetBrowser()), script).toString().toStdString();
    }

    std::unique_ptr<TestDialog> dialog_;
    std::unique_ptr<CEFPopUpWebViewDialog> popup_;
    std::string origin_;
};

TEST_F(WebViewDialogEngineTest, OnlyTheLastLoadBeforeTheBrowserExistsIsMade) {
    // Both loads are requested while there is no browser. A single load end with the second
    // address shows that the first request was replaced, not queued.
    dialog_ = std::make_unique<TestDialog>();
    dialog_->loadURL(L"asset://local/Loading.html");
    dialog_->loadAssetPage(L"NetworkError.html");
    open();
    ASSERT_TRUE(processUntil([&] { return dialog_->loadEnds == 1; }));
    EXPECT_EQ("asset://local/NetworkError.html", dialog_->GetBrowser()->GetURL());
    EXPECT_EQ(L"asset://local/Main.html", CEFBaseWebViewDialog::makeAssetURL(L"Main.html"));
    saveScreenshot(*dialog_->GetBrowser(), "CEFBaseWebViewDialog");
}

TEST_F(WebViewDialogEngineTest, TakesItsSizeFromTheSizeFileOrTheDefault) {
    // Of these files only 800,600 is taken. A single number, a zero, words or a third number give
    // 650 by 450, as does a missing file.
    struct Case {
        const char* file;
        QSize size;
    } cases[] = {
        {"800,600", {800, 600}}, {"800", {650, 450}},   {"0,600", {650, 450}},
        {"wide,tall", {650, 450}}, {nullptr, {650, 450}}, {"700,500,1", {650, 450}},
    };
    const std::string file = Settings::instance().getJSAPIFolderPath() + "/WindowSize.txt";
    for (const Case& c : cases) {
        // Removed in every round, or the case without a file would find the one written before it.
        std::filesystem::remove(file);
        if (c.file)
            testsupport::writeFile(file, c.file);
        TestDialog dialog;
        dialog.show();
        EXPECT_EQ(c.size, dialog.size()) << (c.file ? c.file : "no file");
        dialog.allowClose();
        dialog.close();
        processUntil([&] { return !dialog.isVisible(); });
    }
}

TEST_F(WebViewDialogEngineTest, AnswersTheBaseBridgeFunctionsWithTheirArgumentChecks) {
    testpeers::FakeSyncService service;
    ASSERT_TRUE(service.start());
    open();
    showPage("<input id='field'>");

    const std::string appId = Settings::instance().getCrashReportAppId();
    // The application's id is the key, so DecodeAuthentication can turn this back into
    // user:secret.
    const std::string sealed = CryptoHelper::BlowfishCrypt("user:secret", appId, CryptoHelper::Encrypt);
    // A slice of the right length whose Base64 decodes to more than one block.
    const std::string malformed(88, 'A');
    ::setenv("TZ", "UTC-1", 1);

    // The rows run in order on one page and build on each other: lastTab is stored, read, deleted
    // and then undefined. A missing argument to StorePersistent gives undefined, a name it refuses
    // gives false. In POSIX notation UTC-1 is one hour ahead of UTC, hence the timezone of 3600000
    // ms.
    struct Case {
        std::string expression;
        std::string result;
    } cases[] = {
        {"window.external.Log(7, 'a line at level seven')", "undefined"},
        {"window.external.Log('2', 'not logged')", "undefined"},
        {"window.external.SetClientWindowSize(0, 300)", "undefined"},
        {"window.external.StorePersistent('lastTab', 'music')", "true"},
        {"window.external.GetPersistent('lastTab')", "\"music\""},
        {"window.external.DeletePersistent('lastTab')", "true"},
        {"window.external.GetPersistent('lastTab')", "undefined"},
        {"window.external.StorePersistent('1st tab', 'x')", "false"},
        {"window.external.StorePersistent('lastTab')", "undefined"},
        {"window.external.GetCapsLockState()", "false"},
        {"window.external.DecodeAuthentication('" + sealed + "')", "\"user:secret\""},
        {"window.external.DecodeAuthentication('" + malformed + "')", "undefined"},
        {"window.external.DecodeAuthentication(5)", "undefined"},
        {"window.external.GetConfigFileOption('timezone')", "3600000"},
        {"window.external.GetConfigFileOption('locale')", "\"en_US\""},
        {"window.external.GetConfigFileOption('other')", "undefined"},
        {"window.external.GetClientAppVersion()", "\"" + Settings::instance().getAppVersion() + "\""},
        {"typeof window.external.GetMovaroForWin10AppStatus()", "\"string\""},
        {"window.external.DisableSleep('yes')", "false"},
        {"window.external.DisableSleep(true)", "true"},
        {"window.external.DisableSleep(true)", "true"},
        {"window.external.LoadURL(5)", "undefined"},
        {"window.external.PreventClose('Title', 'Text')", "true"},
        {"window.external.AllowClose(1, 2)", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, call(c.expression)) << c.expression;
    ::unsetenv("TZ");

    // The second DisableSleep changed nothing.
    EXPECT_EQ(std::vector<bool>{true}, dialog_->sleepCalls);
    EXPECT_TRUE(dialog_->isSleepDisabled());
    call("window.external.SetClientWindowSize(700, 500)");
    EXPECT_EQ(QSize(700, 500), dialog_->size());
    // Past a signed int: the window stops at the screen's available area.
    call("window.external.SetClientWindowSize(2147483648, 4294967295)");
    const QSize available = dialog_->screen()->availableGeometry().size();
    // Read as signed 32-bit numbers the two sizes would be -2147483648 and -1, hence the lower
    // bound beside the upper one.
    EXPECT_TRUE(dialog_->width() > 0 && dialog_->width() <= available.width()) << dialog_->width();
    EXPECT_TRUE(dialog_->height() > 0 && dialog_->height() <= available.height()) << dialog_->height();

    BridgeValue retval;
    // Called directly, Execute reports an unknown name or a wrong argument type by returning
    // false; for LoadURL the page sees that as undefined.
    EXPECT_FALSE(dialog_->Execute("NoSuchFunction", {}, retval));
    EXPECT_FALSE(dialog_->Execute("LoadURL", {BridgeValue::fromInt(1)}, retval));

    auto logged = [&](const std::string& text, int type) {
        for (const auto& line : service.logLines()) {
            if (line.text.find(text) != std::string::npos && line.type == type)
                return true;
        }
        return false;
    };
    // Lines may reach the service with a delay, so they are awaited. The absence is checked last,
    // once a line logged after the rejected one has arrived.
    EXPECT_TRUE(testsupport::waitFor([&] { return logged("a line at level seven", 0); }));
    EXPECT_TRUE(testsupport::waitFor([&] { return logged("Sleep already disabled", 0); }));
    EXPECT_FALSE(logged("not logged", 2));
}

// If the flag were set despite the failure, the next DisableSleep(true) would count as already
// done and never reach the system.
TEST_F(WebViewDialogEngineTest, AFailedSleepChangeIsReportedAndLeavesTheFlag) {
    open();
    showPage("");
    dialog_->sleepWorks = false;
    EXPECT_EQ("false", call("window.external.DisableSleep(true)"));
    EXPECT_FALSE(dialog_->isSleepDisabled());
}

TEST_F(WebViewDialogEngineTest, ClosesAfterThePageAndAsksWhenThePageWantsConfirmation) {
    open();
    showPage("");
    int closed = 0;
    dialog_->closedCallback = [&] { ++closed; };
    EXPECT_EQ("true", call("window.external.DisableSleep(true)"));
    EXPECT_EQ("true", call("window.external.PreventClose('Sync in progress', 'Close anyway?')"));

    // "Continue" keeps the window.
    answerNextModal("1", [](QWidget& alert) {
        EXPECT_EQ("Sync in progress", alert.windowTitle());
        EXPECT_EQ("Close anyway?", alert.findChild<QLabel*>("1039")->text());
    });
    // The answer is arranged before close(), as the question may hold this thread in its own event
    // loop.
    dialog_->close();
    // There is no modal dialog before the question appears either, so the closing flag is awaited
    // too.
    ASSERT_TRUE(processUntil([&] { return QApplication::activeModalWidget() == nullptr && dialog_->closingFlag(); }));
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(0, closed);
    ASSERT_TRUE(dialog_->GetBrowser());

    // "Close" closes; sleep is allowed again and the browser goes.
    answerNextModal("2");
    dialog_->close();
    ASSERT_TRUE(processUntil([&] { return !dialog_->isVisible(); }));
    EXPECT_EQ(1, closed);
    EXPECT_FALSE(dialog_->isSleepDisabled());
    // One true from the page and one false from the close that went through; the close that was
    // called off changed nothing.
    EXPECT_EQ((std::vector<bool>{true, false}), dialog_->sleepCalls);
    EXPECT_FALSE(dialog_->GetBrowser());
}

TEST_F(WebViewDialogEngineTest, ClosingWithoutConfirmationRunsTheCallbackOnce) {
    open();
    showPage("");
    int closed = 0;
    dialog_->closedCallback = [&] { ++closed; };
    dialog_->closeWindow();
    ASSERT_TRUE(processUntil([&] { return !dialog_->isVisible(); }));
    // Runs the event loop for another 200 ms, so that a second run of the callback would still be
    // counted.
    processUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(1, closed);
}

}  // namespace
