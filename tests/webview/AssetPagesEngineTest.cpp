/*
 * Loads the program's built-in pages in the real web engine and checks what a user would get:
 * texts, links, pictures, styles, scripts, and which pages may reach which. A test starts the
 * engine with engineApp(), creates a browser with a RecordingClient, waits in processUntil() until
 * the client has recorded an event, then reads the document back through evaluate(). Tests in one
 * process share the engine, the settings and the config file, so a handler or main page that a
 * test installs is taken back at its end. Browsers are closed, and the close awaited, before their
 * client leaves scope.
 */
#include "resources/ResourcePaths.h"
#include "settings/Settings.h"
#include "settings/TavrinoConfig.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/webview/PageServer.h"
#include "tests/webview/RecordingClient.h"
#include "webview/WebEngine.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace enginetest;

namespace {

// One row of the table: a page in one language and what it must hold. Each text is looked for as a
// part of the visible text, so a fragment is enough. The links must be complete, since their
// number is compared too, but their order is free.
struct PageCase {
    const char* page;
    uint16_t language;
    std::vector<const char*> texts;
    std::vector<const char*> links;  // href of links, action of forms
};

// A page may appear more than once, but not twice with the same language: page and language
// together form the test's name, and GoogleTest demands unique names.
const std::vector<PageCase> kPages = {
    {"LoadingSimple.html", 1033, {}, {}},
    {"Loading.html", 1033, {"Loading..."}, {}},
    {"NetworkError.html", 1033, {"No internet connection found.", "Please check your internet connection.", "Try Again"},
     {"movaro:restart"}},
    {"ServerError.html", 1033,
     {"Oh no! We found a problem!", "Server appears to be busy at the moment. Please try again later.", "Close"},
     {"movaro:restart", "movaro:close"}},
    {"ServiceConnectionError.html", 1033, {"Oh no! We found a problem!", "Connection to service was lost."},
     {"movaro:restart", "movaro:close"}},
    {"ServiceConnectionError.html", 1042, {"서비스 연결이 끊어졌습니다."},
     {"movaro:startservice", "movaro:goto:https://www.movaro.com/start"}},
    {"ServiceNotRunning.html", 1033,
     {"Oh no! We found a problem!", "The Movaro Lumbra service has stopped.", "Restart Movaro Lumbra service",
      "Reinstall Movaro Lumbra"},
     {"movaro:startservice", "movaro:goto:https://www.movaro.com/start"}},
    {"MainPage.html", 1033, {"SET UP A NEW MOVARO DEVICE", "SYNC NOW", "Check for device update", "Troubleshooting"},
     {"movaro:pairing", "movaro:forcesync", "movaro:firmware", "asset:/Troubleshooting.html", "movaro:preferences"}},
    {"MainPage.html", 1031, {"NEUES MOVARO-GERÄT EINRICHTEN", "JETZT SYNCHRONISIEREN"},
     {"movaro:pairing", "movaro:forcesync", "movaro:firmware", "asset:/Troubleshooting.html", "movaro:preferences"}},
    {"Troubleshooting.html", 1033,
     {"MAIN MENU", "TROUBLESHOOTING", "ONLINE HELP", "EXPORT SYNC LOG", "Check for updates"},
     {"asset:/MainPage.html", "https://help.movaro.com/", "movaro:exportlogs", "movaro:checkforupdates"}},
    {"Troubleshooting.html", 1041, {"メインメニュー", "同期ログをエクスポート"},
     {"asset:/MainPage.html", "https://help.movaro.com/ja/", "movaro:exportlogs", "movaro:checkforupdates"}},
    {"DownloadApp.html", 1033, {"It's time to update!", "Download"},
     {"movaro:goto:https://www.movaro.com/windows-app", "movaro:goto:https://support.microsoft.com/account-billing"}},
    {"SignInApp.html", 1033, {"Don't forget to sign in!", "Cancel", "Sign in"},
     {"movaro:cancelupgrade", "movaro:goto:movaro://"}},
    {"ReadyToUninstall.html", 1033, {"Ready to uninstall Movaro Lumbra", "Later", "Uninstall"},
     {"movaro:cancelupgrade", "movaro:uninstall"}},
    {"MusicTrackerNotFound.html", 1033,
     {"Sorry, this feature is only available when you have a watch paired to your Movaro account. To pair, please "
      "use the Movaro mobile app.",
      "Main Menu"},
     {"movaro:mainmenu"}},
    // The program keeps 1034 for Spanish; its pages are those of 3082.
    {"MusicTrackerNotFound.html", 1034, {"Menú principal"}, {"movaro:mainmenu"}},
    {"Login.html", 1033, {"Log in", "BACK"}, {"movaro:musicNative"}},
    {"InitialConnectionHint.html", 1036, {"Transférer la musique"}, {"https://help.movaro.com/fr/articles/watch-wifi"}},
};

// Gives the bytes of a built-in resource, or an empty string if its file cannot be opened. The
// tests write the result to disk as it is, so a missing resource shows up later as a page without
// pictures or a picture without width.
std::string resource(const char* type, const char* name, uint16_t language) {
    QFile file(QString::fromStdString(ResourcePaths::asset(type, name, language)));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Lets Qt build the URL, so that the path gets its "file:" scheme and slashes in the form the
// engine expects.
std::string fileURL(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
}

// "MainPage-1031": the page without ".html" and its language.
std::string pageName(const PageCase& c) {
    // Five is the length of ".html", so the page must end in it: "MainPage.html" has 13
    // characters, of which the first 8 stay.
    const std::string page = c.page;
    return page.substr(0, page.size() - 5) + "-" + std::to_string(c.language);
}

// Names the case in GoogleTest's output.
void PrintTo(const PageCase& c, std::ostream* out) {
    *out << pageName(c);
}

// Turns a script's array into strings. A result that is no list, such as that of a script that
// failed, becomes an empty vector, which the caller's count check then catches for a page with
// links.
std::vector<std::string> strings(const QVariant& value) {
    std::vector<std::string> list;
    for (const QVariant& item : value.toList())
        list.push_back(item.toString().toStdString());
    return list;
}

// Every built-in page in the real engine: its texts, its links and commands,
// its images and style sheet served through the scheme, and a screenshot.
// One test a page, each in a browser of its own: on a loaded machine a page
// load takes many seconds, and the whole table in one test ran into the
// watchdog's bound.
class AssetPageTableEngineTest : public testing::TestWithParam<PageCase> {};

TEST_P(AssetPageTableEngineTest, ShowsItsTextsAndLinks) {
    const PageCase& c = GetParam();
    // The engine has to run before a browser can be made, and the language is saved before the
    // page is requested, because the page's content is chosen by it.
    engineApp();
    Settings::instance().saveLanguageToConfigFile(c.language);
    RecordingClient client;
    std::shared_ptr<Browser> browser = WebEngine::CreateBrowser(&client, nullptr, "");
    ASSERT_TRUE(browser);
    browser->GetWindowHandle()->resize(650, 450);

    // Remembers how many loads have ended so far. Waiting for a larger number keeps an end
    // recorded earlier from being taken for this page's.
    const size_t ends = client.loadEnds.size();
    // Only the last segment names the page; the language in the path keeps
    // the engine from reusing another language's document.
    browser->LoadURL("asset://local/" + std::to_string(c.language) + "/" + c.page);
    ASSERT_TRUE(processUntil([&] { return client.loadEnds.size() > ends; }));
    EXPECT_EQ(client.loadEnds.back().status, 200);
    QWebEnginePage* page = pageOf(*browser);

    // innerText is the text as rendered: it follows the style sheet's upper-casing and leaves out
    // hidden elements. A text in the table must therefore be spelled as it appears on the screen.
    std::string text = evaluate(page, "document.body.innerText").toString().toStdString();
    for (const char* expected : c.texts)
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // Reads the attributes as written, because the href property would give a resolved URL. Hidden
    // links are found as well, unlike hidden texts.
    std::vector<std::string> links = strings(evaluate(
        page, "Array.from(document.querySelectorAll('a[href], form[action]'))"
              ".map(e => e.getAttribute('href') || e.getAttribute('action'))"));
    // The count catches links that the table does not name. The search below it catches those that
    // the page lacks.
    EXPECT_EQ(links.size(), c.links.size());
    for (const char* expected : c.links)
        EXPECT_NE(std::find(links.begin(), links.end(), expected), links.end()) << expected;

    // A picture that failed is "complete" too, so its width has to be checked as well. A page
    // without pictures passes, since every() is true for an empty list.
    EXPECT_TRUE(evaluate(page, "Array.from(document.images).every(i => i.complete && i.naturalWidth > 0)").toBool())
        << "an image did not load";
    // This page is exempt from the font check; its row names no texts or links either.
    if (std::string(c.page) != "LoadingSimple.html") {
        // The computed family is the list that the style sheet names. It proves that the sheet was
        // applied, not that the font itself was loaded.
        EXPECT_TRUE(evaluate(page, "getComputedStyle(document.body).fontFamily").toString().contains("Lato"))
            << "the style sheet did not apply";
    }
    saveScreenshot(*browser, pageName(c));
    browser->CloseBrowser(true);
    // The browser holds a pointer to the local client, so the test waits for the last callback
    // before the client is destroyed.
    ASSERT_TRUE(processUntil([&] { return !client.beforeCloses.empty(); }));
}

// GoogleTest allows only letters, digits and underscores in a parameter's name, so "MainPage-1031"
// becomes "MainPage_1031" here. The screenshot keeps the hyphen.
INSTANTIATE_TEST_SUITE_P(EveryPage, AssetPageTableEngineTest, testing::ValuesIn(kPages),
                         [](const testing::TestParamInfo<PageCase>& info) {
                             std::string name = pageName(info.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Calls the functions that the program uses to change a page and reads the elements back, first on
// the main page, then on the troubleshooting page in the same browser.
TEST(AssetPagesEngineTest, TheMainPagesScriptsAnswerTheProgram) {
    engineApp();
    Settings::instance().saveLanguageToConfigFile(1031);
    RecordingClient client;
    std::shared_ptr<Browser> browser = WebEngine::CreateBrowser(&client, nullptr, "asset://local/MainPage.html");
    ASSERT_TRUE(processUntil([&] { return !client.loadEnds.empty(); }));
    QWebEnginePage* page = pageOf(*browser);
    // The link must start out hidden; otherwise the check after setOptionsLinkVisible(true) would
    // prove nothing.
    EXPECT_EQ(evaluate(page, "getComputedStyle(document.getElementById('options-link')).display").toString(), "none");
    evaluate(page, "setOptionsLinkVisible(true); setNotificationText('Dongle fehlt'); setNotificationVisible(true)");
    EXPECT_NE(evaluate(page, "getComputedStyle(document.getElementById('options-link')).display").toString(), "none");
    EXPECT_EQ(evaluate(page, "document.getElementById('notification-text').textContent").toString(), "Dongle fehlt");
    saveScreenshot(*browser, "MainPage-1031-notification");

    browser->LoadURL("asset:/Troubleshooting.html");
    // The main page's load was the first, so the second end belongs to the troubleshooting page.
    // Its functions exist only once its scripts have run.
    ASSERT_TRUE(processUntil([&] { return client.loadEnds.size() == 2; }));
    evaluate(pageOf(*browser), "setAppVersionString('Movaro Lumbra v1.0.0.0'); setDongleVersionString('3.14')");
    EXPECT_EQ(evaluate(pageOf(*browser), "document.getElementById('app-version').textContent").toString(),
              "Movaro Lumbra v1.0.0.0");
    EXPECT_EQ(evaluate(pageOf(*browser), "document.getElementById('dongle-version').textContent").toString(), "3.14");
    browser->CloseBrowser(true);
    ASSERT_TRUE(processUntil([&] { return !client.beforeCloses.empty(); }));
}

// The local main page is a file beside the program, the English main menu,
// that names its styles, scripts and pictures by "asset:".
TEST(AssetPagesEngineTest, TheLocalMainPageShowsItsStylesPicturesAndScripts) {
    engineApp();
    BridgeHandler handler;
    engineApp().setV8Handler(&handler);
    const std::string path = testsupport::rootPath("JSAPI/en.lproj/MainPage.html");
    // Copies the built-in page to disk unchanged, so what the browser shows from the file can be
    // held against the same expectations as the built-in page.
    testsupport::writeFile(path, resource(ResourcePaths::HtmlType, "MAINPAGE.HTML", 1033));
    TavrinoConfig config(Settings::instance().getConfigFilePath());
    // The path must be configured before the page calls the bridge, since being the main page is
    // what gets a file an answer. The config takes the plain path, the browser its "file:" URL.
    ASSERT_TRUE(config.setString(Settings::MainPageURLKey, path));
    RecordingClient client;
    std::shared_ptr<Browser> browser = WebEngine::CreateBrowser(&client, nullptr, fileURL(path));
    ASSERT_TRUE(processUntil([&] { return !client.loadEnds.empty(); }));
    QWebEnginePage* page = pageOf(*browser);

    // The count comes first because every() in the next check would also be true for a page
    // without pictures.
    EXPECT_EQ(evaluate(page, "document.images.length").toInt(), 2);
    EXPECT_TRUE(evaluate(page, "Array.from(document.images).every(i => i.complete && i.naturalWidth > 0)").toBool());
    EXPECT_TRUE(evaluate(page, "getComputedStyle(document.body).fontFamily").toString().contains("Lato"));
    evaluate(page, "setOptionsLinkVisible(true); setNotificationText('No dongle'); setNotificationVisible(true)");
    EXPECT_NE(evaluate(page, "getComputedStyle(document.getElementById('options-link')).display").toString(), "none");
    EXPECT_NE(evaluate(page, "getComputedStyle(document.getElementById('notification')).display").toString(), "none");
    EXPECT_EQ(evaluate(page, "document.getElementById('notification-text').textContent").toString(), "No dongle");
    // As the configured main page it reaches the program through the bridge.
    EXPECT_EQ(evaluate(page, "String(window.external.GetClientAppVersion())").toString(), "1.0.0.0");
    saveScreenshot(*browser, "MainPage-file");

    browser->CloseBrowser(true);
    ASSERT_TRUE(processUntil([&] { return !client.beforeCloses.empty(); }));
    // The handler is a local variable that the application knows by its address, so it is taken
    // out before it is destroyed. The empty main page setting keeps later tests from finding this
    // file configured.
    engineApp().setV8Handler(nullptr);
    config.setString(Settings::MainPageURLKey, "");
}

// A file page loads the built-in files and files of its own; a remote page
// loads neither and cannot go to a built-in page.
TEST(AssetPagesEngineTest, ARemotePageReachesNoBuiltInPageAndNoFile) {
    engineApp();
    const std::string picture = testsupport::rootPath("picture.png");
    testsupport::writeFile(picture, resource(ResourcePaths::RawDataType, "LOGO.PNG", 1033));
    // The same markup is used for both pages, with one built-in picture and one picture file, so
    // only the page's origin can make the results differ.
    const std::string html = "<img src='asset:/10/logo.png'><img src='" + fileURL(picture) + "'>";
    const std::string file = testsupport::rootPath("page.html");
    testsupport::writeFile(file, html);
    PageServer server({{"/", html}});
    RecordingClient client;
    std::shared_ptr<Browser> browser = WebEngine::CreateBrowser(&client, nullptr, "");
    ASSERT_TRUE(processUntil([&] { return client.created_ == 1; }));

    // The file page comes first and shows that both pictures can be loaded at all; without it,
    // "[false,false]" might just mean broken pictures. The remote page comes last because the
    // navigation after the loop starts from it.
    const std::pair<std::string, const char*> cases[] = {{fileURL(file), "[true,true]"},
                                                         {server.url("/"), "[false,false]"}};
    for (const auto& [url, images] : cases) {
        size_t ends = client.loadEnds.size();
        browser->LoadURL(url);
        ASSERT_TRUE(processUntil([&] { return client.loadEnds.size() > ends; })) << url;
        QWebEnginePage* page = pageOf(*browser);
        // A refused picture also becomes complete, with a width of 0, so this wait ends for both
        // pages.
        ASSERT_TRUE(processUntil(
            [&] { return evaluate(page, "Array.from(document.images).every(i => i.complete)").toBool(); }));
        EXPECT_EQ(evaluate(page, "JSON.stringify(Array.from(document.images).map(i => i.naturalWidth > 0))")
                      .toString()
                      .toStdString(),
                  images)
            << url;
    }

    evaluate(pageOf(*browser), "location.href = 'asset:/Loading.html'; true");
    // The engine's refusal appears only as a console message. Waiting for it first matters: an
    // absent navigation would otherwise be "confirmed" before the attempt had been made.
    ASSERT_TRUE(processUntil([&] {
        return std::any_of(client.console.begin(), client.console.end(), [](const std::string& line) {
            return line.find("Not allowed to load local resource: asset:/Loading.html") != std::string::npos;
        });
    }));
    EXPECT_EQ(std::count(client.navigations.begin(), client.navigations.end(), "asset:/Loading.html"), 0);
    browser->CloseBrowser(true);
    ASSERT_TRUE(processUntil([&] { return !client.beforeCloses.empty(); }));
}

TEST(WebEngineStartTest, EveryStartBeginsWithAnEmptyCache) {
    // The engine starts once in a process, and only that start can be observed. The test therefore
    // runs only if no earlier test has called engineApp().
    if (engineStarted())
        GTEST_SKIP() << "the engine of this process has started already";
    std::wstring cache = Settings::instance().getCEFCachePath();
    ASSERT_FALSE(cache.empty());
    // Each wide character becomes one narrow one, which fits a cache path of plain ASCII
    // characters.
    std::string stale = std::string(cache.begin(), cache.end()) + "/Cache/stale.bin";
    testsupport::writeFile(stale, "from the last run");
    // The stale file has to exist before this call, since the start itself is what empties the
    // cache.
    engineApp();
    EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST(AssetPagesEngineTest, AMissingResourceFailsTheLoadAndIsLogged) {
    testpeers::FakeSyncService service;
    // The service listens before the engine starts and the page is requested, so that it is there
    // to receive the log line.
    ASSERT_TRUE(service.start());
    engineApp();
    RecordingClient client;
    std::shared_ptr<Browser> browser = WebEngine::CreateBrowser(&client, nullptr, "asset://local/Missing.html");
    ASSERT_TRUE(processUntil([&] { return !client.loadErrors.empty(); }));
    EXPECT_EQ(client.loadErrors.front().code, -6) << "the engine's file-not-found error";
    // A failed load is reported as an error alone, so a client must not wait for a load end after
    // it.
    EXPECT_TRUE(client.loadEnds.empty());
    // The log line travels to the service separately from the load error, so it is polled for.
    // Text and type must match in the same line.
    ASSERT_TRUE(testsupport::waitFor([&] {
        for (const auto& line : service.logLines()) {
            if (line.text.find("Failed to find resource Missing.html.") != std::string::npos && line.type == 2)
                return true;
        }
        return false;
    }));
    browser->CloseBrowser(true);
    ASSERT_TRUE(processUntil([&] { return !client.beforeCloses.empty(); }));
}

}  // namespace
