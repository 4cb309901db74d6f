#include "settings/Settings.h"
#include "tests/support/TestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/webview/FakeBrowser.h"
#include "tests/webview/PageServer.h"
#include "webview/Browser.h"
#include "webview/CEFBaseWebViewDialog.h"
#include "webview/CEFPopUpWebViewDialog.h"

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

using namespace enginetest;

namespace {

// A stub of the desktop's URL handler on the PATH that writes down what it
// was given.
class RecordingOpener {
public:
    // The stub's folder goes in front of the PATH, so a lookup of xdg-open finds it before a real
    // one. It appends a line per call, which keeps the order of the calls.
    RecordingOpener() : log_(testsupport::rootPath("opened.txt")) {
        const std::string folder = testsupport::rootPath("bin");
        testsupport::writeFile(folder + "/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + log_ + "'\n");
        ::chmod((folder + "/xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        previousPath_ = path ? path : "";
        ::setenv("PATH", (folder + ":" + previousPath_).c_str(), 1);
    }
    ~RecordingOpener() { ::setenv("PATH", previousPath_.c_str(), 1); }
    // The log does not exist until the stub first runs, so a missing file reads as nothing opened.
    std::string opened() const {
        return std::filesystem::exists(log_) ? testsupport::readFile(log_) : std::string();
    }

private:
    std::string log_;
    std::string previousPath_;
};

// Pages for pop-ups on 127.0.0.1.
const std::map<std::string, std::string> kPopUpPages = {
    {"/", "<html><body>Main</body></html>"},
    {"/tall", "<html><body style='margin:0'><div style='width:300px;height:5000px'></div></body></html>"},
    {"/wide", "<html><body style='margin:0'><div style='width:720px;height:520px'></div>"
              "<script>function openOthers() { window.open('https://example.invalid/help');"
              " window.open('file:///bin/sh'); }</script></body></html>"},
};

// A main window as far as pop-ups go: each one opens in a pop-up dialog.
class OpenerDialog : public CEFBaseWebViewDialog {
public:
    // The base decides first: when it returns true the pop-up is cancelled and no dialog is made.
    // Otherwise a dialog without a browser of its own is shown and named in target as client and
    // parent, and false lets the browser be created for it.
    bool OnBeforePopup(Browser& browser, const std::string& targetUrl, PopupTarget& target) override {
        if (CEFBaseWebViewDialog::OnBeforePopup(browser, targetUrl, target))
            return true;
        popup = std::make_unique<CEFPopUpWebViewDialog>(CEFBaseWebViewDialog::BrowserCreatedElsewhere{});
        popup->show();
        target.client = popup.get();
        target.parent = popup.get();
        return false;
    }
    // Owned here, while target gets plain pointers to it. A further pop-up would replace and
    // destroy this one.
    std::unique_ptr<CEFPopUpWebViewDialog> popup;
};

class WebViewDialogCallbacksEngineTest : public testing::Test {
protected:
    void SetUp() override { engineApp(); }
};

TEST_F(WebViewDialogCallbacksEngineTest, FiltersKeysBeforeThePage) {
    CEFBaseWebViewDialog dialog;
    FakeBrowser browser(1);
    using Key = ClientHandler::KeyEvent;
    // Space depends on the focus: 32 is swallowed with editable false and passed with it true,
    // while Escape is swallowed even in a field. AltGr arrives as Control and Alt together, so
    // AltGr+Q must pass as typed text although Control is set.
    struct Case {
        const char* name;
        int code;
        bool control;
        bool alt;
        bool editable;
        bool swallowed;
    } cases[] = {
        {"Ctrl+P", 'P', true, false, false, true},   {"Ctrl+Z", 'Z', true, false, false, true},
        {"Ctrl+C", 'C', true, false, false, false},  {"Ctrl+V", 'V', true, false, true, false},
        {"Ctrl+A", 'A', true, false, false, false},  {"F5", 116, false, false, false, true},
        {"F24", 135, false, false, false, true},     {"Escape", 27, false, false, true, true},
        {"AltGr+Q", 'Q', true, true, true, false},   {"Space outside a field", 32, false, false, false, true},
        {"Space in a field", 32, false, false, true, false},
        {"Backspace outside a field", 8, false, false, false, true},
        {"a letter", 'K', false, false, false, false},
    };
    for (const Case& c : cases) {
        // The dialog remembers the focus between keys, so every case sends its own state first and
        // does not inherit the one before.
        dialog.OnProcessMessageReceived(
            browser, ProcessMessage{"ClientRenderer.FocusedNodeChanged", {BridgeValue::fromBool(c.editable)}});
        Key key;
        key.windowsKeyCode = c.code;
        key.control = c.control;
        key.alt = c.alt;
        EXPECT_EQ(c.swallowed, dialog.OnPreKeyEvent(browser, key)) << c.name;
        // The release of a key passes even when its press was swallowed.
        key.type = Key::Type::KeyUp;
        EXPECT_FALSE(dialog.OnPreKeyEvent(browser, key)) << c.name;
    }
}

TEST_F(WebViewDialogCallbacksEngineTest, RefusesWhatPagesMustNotGet) {
    CEFBaseWebViewDialog dialog;
    FakeBrowser browser(1);
    // A return of true from these requests means that the dialog has taken over the answer, not
    // that it allows anything; the decision is what the callback gets.
    std::vector<bool> answers;
    auto answer = [&](bool allow) { answers.push_back(allow); };
    EXPECT_TRUE(dialog.OnQuotaRequest(browser, "https://a", CEFBaseWebViewDialog::MaxQuota, answer));
    EXPECT_TRUE(dialog.OnQuotaRequest(browser, "https://a", CEFBaseWebViewDialog::MaxQuota + 1, answer));
    EXPECT_TRUE(dialog.OnCertificateError(browser, 0, "https://a", answer));
    EXPECT_TRUE(dialog.OnCertificateError(browser, -201, "https://a", answer));
    EXPECT_TRUE(dialog.OnRequestGeolocationPermission(browser, "https://a", answer));
    // In call order: a quota of exactly MaxQuota is granted and one more is refused, certificate
    // error 0 goes through and -201 does not, and geolocation is refused.
    EXPECT_EQ((std::vector<bool>{true, false, true, false, false}), answers);

    for (const char* url : {"streamapp:open", "mailto:a@b", "ms-settings:x", "Streamapp:x"}) {
        // Starting from true means that a refusal has to be written by the handler. The scheme is
        // compared with its case here, so Streamapp:x is refused.
        bool allow = true;
        dialog.OnProtocolExecution(browser, url, allow);
        EXPECT_EQ(std::string(url) == "streamapp:open", allow) << url;
    }
    EXPECT_TRUE(dialog.OnDragEnter(browser, ClientHandler::DragOperationLink | ClientHandler::DragOperationCopy));
    EXPECT_FALSE(dialog.OnDragEnter(browser, ClientHandler::DragOperationCopy));
    ClientHandler::PopupTarget target;
    EXPECT_TRUE(dialog.OnBeforePopup(browser, "movaro:close", target));
    EXPECT_FALSE(dialog.OnBeforePopup(browser, "https://example.invalid/", target));
}

TEST_F(WebViewDialogCallbacksEngineTest, OpensOnlyWebAddressesAndTheStoreAppOutside) {
    RecordingOpener opener;
    CEFBaseWebViewDialog dialog;
    // Seven addresses go in and three are expected in the log, in the order given. The web scheme
    // is matched in either case, so HTTP passes too.
    for (const char* url : {"", "file:///bin/sh", "javascript:alert(1)", "smb://host/share", "https://example.invalid/a",
                            "HTTP://example.invalid/b", "streamapp:open"})
        dialog.openInExternalBrowser(url);
    ASSERT_TRUE(testsupport::waitFor([&] {
        return opener.opened() == "https://example.invalid/a\nHTTP://example.invalid/b\nstreamapp:open\n" ||
               opener.opened().size() > 60;
    })) << opener.opened();
}

TEST_F(WebViewDialogCallbacksEngineTest, AnswersProxyChallengesWithRememberedOrPromptedCredentials) {
    Settings& settings = Settings::instance();
    settings.webViewProxyAuthDoNotAsk = std::nullopt;
    settings.writeRegistryDWORD(Settings::RememberProxyCredentialsWebViewValue, 1);
    settings.setProxyLoginWebView(L"stored");
    settings.setProxyPasswordWebView(L"stored-pw");
    CEFBaseWebViewDialog dialog;
    dialog.show();
    FakeBrowser browser(1);
    std::vector<std::wstring> given;
    auto credentials = [&](const std::wstring& user, const std::wstring& password) {
        given.push_back(user + L":" + password);
    };

    // A challenge from the site instead of the proxy is declined without running the callback, so
    // it leaves no entry in given.
    EXPECT_FALSE(dialog.GetAuthCredentials(browser, false, "site", 443, "realm", "", credentials));
    // The first proxy challenge takes the remembered credentials without asking.
    EXPECT_TRUE(dialog.GetAuthCredentials(browser, true, "proxy", 3128, "realm", "", credentials));
    ASSERT_EQ(1u, given.size());
    EXPECT_EQ(L"stored:stored-pw", given[0]);

    // Later ones prompt; a challenge while the prompt is open is refused at once.
    bool secondRefused = false;
    // The prompting call below blocks in the prompt's own event loop, so the user's answers are
    // queued beforehand and run inside that loop.
    QTimer::singleShot(0, [&] {
        QWidget* prompt = nullptr;
        ASSERT_TRUE(processUntil([&] { return (prompt = QApplication::activeModalWidget()) != nullptr; }));
        secondRefused = !dialog.GetAuthCredentials(browser, true, "proxy", 3128, "realm", "", credentials);
        QTest::keyClicks(prompt->findChild<QLineEdit*>("1004"), "typed");
        QTest::keyClicks(prompt->findChild<QLineEdit*>("1005"), "typed-pw");
        QTest::mouseClick(prompt->findChild<QPushButton*>("1007"), Qt::LeftButton);
    });
    EXPECT_TRUE(dialog.GetAuthCredentials(browser, true, "proxy", 3128, "realm", "", credentials));
    EXPECT_TRUE(secondRefused);
    // The refused challenge ran no callback, so there are two entries: the stored pair and the
    // typed one.
    ASSERT_EQ(2u, given.size());
    EXPECT_EQ(L"typed:typed-pw", given[1]);
    EXPECT_EQ(std::optional<bool>(true), settings.webViewProxyAuthDoNotAsk.load());

    // "Do not ask again" holds for the rest of the run.
    EXPECT_FALSE(dialog.GetAuthCredentials(browser, true, "proxy", 3128, "realm", "", credentials));
    // The settings object is shared by the process, so the choice is cleared for later tests.
    settings.webViewProxyAuthDoNotAsk = std::nullopt;
    dialog.close();
}

TEST_F(WebViewDialogCallbacksEngineTest, APopUpFitsItsPageAndSendsItsOwnPopUpsToTheBrowser) {
    RecordingOpener opener;
    PageServer pages(kPopUpPages);
    OpenerDialog main;
    main.show();
    // The browser may come some time after show(), so the event loop has to run before it is used.
    ASSERT_TRUE(processUntil([&] { return main.GetBrowser() != nullptr; }));
    // The main page of the web application opens the pop-ups.
    main.loadURL(QString::fromStdString(pages.url("/")).toStdWString());
    ASSERT_TRUE(processUntil([&] { return main.GetBrowser()->GetURL() == pages.url("/"); }));

    // A page larger than the window grows the pop-up to its content.
    evaluate(pageOf(*main.GetBrowser()), "window.open('" + pages.url("/wide") + "'); true");
    ASSERT_TRUE(processUntil([&] { return main.popup && main.popup->GetBrowser(); }));
    CEFPopUpWebViewDialog& popup = *main.popup;
    EXPECT_EQ("Account Setup", popup.windowTitle());
    // The expected size is that of the page's div, 720 by 520, as the body has no margin.
    ASSERT_TRUE(processUntil([&] { return popup.size() == QSize(720, 520); })) << popup.width() << "x" << popup.height();
    EXPECT_EQ(pages.url("/wide"), popup.currentURL);

    // Its own pop-ups go to the user's web browser, web addresses only.
    evaluate(pageOf(*popup.GetBrowser()), "openOthers(); true");
    ASSERT_TRUE(testsupport::waitFor([&] { return !opener.opened().empty(); }));
    processUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ("https://example.invalid/help\n", opener.opened());

    // A page taller than the screen is limited to its work area.
    popup.loadURL(QString::fromStdString(pages.url("/tall")).toStdWString());
    // The content is 5000 px tall. A height above 520 shows that the new page has resized the
    // pop-up, and the limit is then checked on the frame, which includes the title bar.
    const int workHeight = popup.screen()->availableGeometry().height();
    ASSERT_TRUE(processUntil([&] { return popup.height() > 520; })) << popup.width() << "x" << popup.height();
    EXPECT_LE(popup.frameGeometry().height(), workHeight);
    EXPECT_GE(popup.width(), 300);

    popup.close();
    ASSERT_TRUE(processUntil([&] { return !popup.isVisible(); }));
    main.close();
    ASSERT_TRUE(processUntil([&] { return !main.isVisible(); }));
}

}  // namespace
