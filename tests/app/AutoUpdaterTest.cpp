/*
 * Exercises AutoUpdater where the updater's own thread meets the UI thread. The test thread plays
 * the UI thread: prompts and boxes appear only while it processes events, so most tests arm an
 * answer first, trigger the action and then pump events until a condition holds. The updater is
 * shared by the whole process, and the tests that call checkNow() end with cleanup(). The
 * remaining tests cover the proxy record filled from Settings and the public key file that is
 * shipped.
 */
#include "app/AutoUpdater.h"

#include "platform/Updater.h"
#include "platform/ui/MessageWindow.h"
#include "resources/ResourcePaths.h"
#include "servicelink/PipeClientLogger.h"
#include "settings/Settings.h"
#include "tests/app/MainWindowEngineSupport.h"
#include "tests/support/DialogTestSupport.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"
#include "toolkit/LogRoute.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A feed nobody serves: a check fails at once and shows the failure box.
constexpr const char* UnservedFeed = "https://127.0.0.1:1/first.xml";

class AutoUpdaterTest : public testing::Test {
protected:
    // Widgets need an application object, and it has to exist before the first prompt or box is
    // created.
    static void SetUpTestSuite() { dialogtest::ensureApplication(); }
};

std::u16string field(const char16_t* text) {
    return std::u16string(text);
}

TEST_F(AutoUpdaterTest, FillsTheProxyRecordFromTheWebViewProxy) {
    Settings& settings = Settings::instance();
    struct Case {
        const char* name;
        uint32_t mode;
        uint32_t port;
        const char* environmentProxy;
        int32_t shownMode;
        // "untouched" here and 77 in the flags are the values the record is filled with
        // beforehand. A case that expects them says that getProxySettings must leave those fields
        // alone.
        std::u16string server;
        uint32_t flags;
        bool credentials;
    } cases[] = {
        {"manual", 2, 3128, nullptr, 2, u"proxy.example:3128", 2, true},
        {"manual without a port", 2, 0, nullptr, 2, u"proxy.example", 2, true},
        {"none", 0, 3128, nullptr, 0, u"untouched", 77, false},
        {"a mode out of range reads as none", 9, 3128, nullptr, 0, u"untouched", 77, false},
        // The system snapshot's flags: direct (for the bypass list) and proxy.
        {"the system's", 1, 3128, "http://env.example:8888", 1, u"env.example:8888", 3, true},
    };
    // The stored address is the same in each case and only mode and port vary. Port 0 gives the
    // bare host without ":0", mode 9 is reported as 0, and mode 1 takes host and port from the
    // environment, so 8888 appears instead of the stored 3128.
    for (const Case& c : cases) {
        settings.writeRegistryDWORD(Settings::ProxyModeWebViewValue, c.mode);
        settings.writeRegistryString(Settings::CustomProxyURLWebViewValue, "proxy.example");
        settings.writeRegistryDWORD(Settings::CustomProxyPortWebViewValue, c.port);
        settings.setProxyLoginWebView(L"user");
        settings.setProxyPasswordWebView(L"secret");
        testsupport::ScopedEnvironment environment;
        if (c.environmentProxy)
            environment.proxies(std::string(c.environmentProxy), std::string(c.environmentProxy));
        auto record = std::make_unique<platform::UpdaterProxySettings>();
        platform::UpdaterProxySettings::copy(record->proxyServer, u"untouched");
        record->connectionFlags = 77;
        AutoUpdater::getProxySettings(record.get());
        EXPECT_EQ(c.shownMode, record->mode) << c.name;
        EXPECT_EQ(c.server, field(record->proxyServer)) << c.name;
        EXPECT_EQ(c.flags, record->connectionFlags) << c.name;
        // The login is stored in every case but copied only when a proxy is used; with none, the
        // fields stay empty.
        EXPECT_EQ(c.credentials ? u"user" : u"", field(record->userName)) << c.name;
        EXPECT_EQ(c.credentials ? u"secret" : u"", field(record->password)) << c.name;
    }
}

TEST_F(AutoUpdaterTest, AsksForProxyCredentialsOnTheUiThreadAndKeepsTheAnswer) {
    Settings& settings = Settings::instance();
    // Starts with no stored choice, so the false checked at the end must have been set by the
    // prompt.
    settings.webViewProxyAuthDoNotAsk = std::nullopt;
    // Declining comes first and confirming last. The second round still gets its prompt, so a
    // refusal does not silence later questions, and the settings checked after the loop come from
    // the confirmed answer.
    for (const char* button : {"2", "1"}) {
        // The prompt is answered from the event loop whenever it shows, which
        // depends on when the updater's thread gets to ask.
        mainwindowtest::answerNextModal(button, std::string(), [](QWidget& prompt) {
            QTest::keyClicks(prompt.findChild<QLineEdit*>("1004"), "alice");
            QTest::keyClicks(prompt.findChild<QLineEdit*>("1005"), "pw");
        });
        // As the updater's thread asks.
        std::future<bool> answer = std::async(std::launch::async, [] { return AutoUpdater::askProxyCredentials(); });
        ASSERT_TRUE(testsupport::waitFor([&] {
            // The asking thread waits for an answer that only this thread's event loop can give.
            // Blocking on the future here would leave both waiting, so it is polled with a zero
            // timeout between rounds of events.
            QCoreApplication::processEvents();
            return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        }));
        const bool confirmed = answer.get();
        EXPECT_EQ(std::string(button) == "1", confirmed) << button;
    }
    EXPECT_EQ(L"alice", settings.getProxyLoginWebView());
    EXPECT_EQ(L"pw", settings.getProxyPasswordWebView());
    EXPECT_EQ(std::optional<bool>(false), settings.webViewProxyAuthDoNotAsk.load());
    uint32_t remember = 0;
    EXPECT_TRUE(settings.readRegistryDWORD(Settings::RememberProxyCredentialsWebViewValue, remember));
    EXPECT_EQ(1u, remember);
}

TEST_F(AutoUpdaterTest, InitialisesOnceAndAsksTheApplicationToQuitByMessage) {
    AutoUpdater::start(UnservedFeed, L"en-US");
    AutoUpdater::start("https://127.0.0.1:1/second.xml", L"de-DE");
    // The second start() changes nothing: the feed given first stays in use.
    EXPECT_EQ("https://127.0.0.1:1/first.xml", platform::Updater::instance().appcastUrl());
    EXPECT_TRUE(platform::Updater::instance().initialized());

    QObject owner;
    std::vector<unsigned> received;
    platform::ui::MessageWindow window(&owner, [&](unsigned code, uintptr_t, intptr_t) { received.push_back(code); });
    AutoUpdater::setShutdownWindow(&window);
    // The wait ends before any events are processed, so requestShutdown() must return without help
    // from the UI thread. The message is delivered in the loop below.
    std::async(std::launch::async, [] { AutoUpdater::requestShutdown(); }).wait();
    ASSERT_TRUE(testsupport::waitFor([&] {
        QCoreApplication::processEvents();
        return !received.empty();
    }));
    EXPECT_EQ(std::vector<unsigned>{0x800C}, received);
    // The window is a local, so it is unregistered before it goes out of scope and leaves the
    // updater with a dangling pointer.
    AutoUpdater::setShutdownWindow(nullptr);
}

// The lines the updater logs, while a test listens.
std::mutex updaterLinesLock;
// Written from whichever thread logs and read by the test, so both functions below take the lock.
// Nothing empties the list, so a search also finds lines from earlier on.
std::vector<std::string> updaterLines;

void keepLine(const std::string& text, LogLevel) {
    std::lock_guard<std::mutex> lock(updaterLinesLock);
    updaterLines.push_back(text);
}

bool updaterLogged(const std::string& part) {
    std::lock_guard<std::mutex> lock(updaterLinesLock);
    for (const std::string& line : updaterLines) {
        if (line.find(part) != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(AutoUpdaterTest, StoppingReleasesTheFailureBoxTheUiThreadNeverShows) {
    // Installed before the updater starts, so the failure line cannot slip past before anyone
    // listens.
    LogRoute::setSink(&keepLine);
    AutoUpdater::start(UnservedFeed, L"en-US");
    AutoUpdater::checkNow();
    // The box is due on the UI thread, which does not run its events: as
    // after the program's event loop has ended.
    ASSERT_TRUE(testsupport::waitFor([] { return updaterLogged("could not be read"); }));
    // The updater's thread may be waiting for a box that will not be answered. cleanup() has to
    // release it and return without the event loop, or the program would hang on exit.
    AutoUpdater::cleanup();
    PipeClientLogger::install();
    EXPECT_FALSE(AutoUpdater::isWindowOpened());

    // The released box never shows later.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // Twenty rounds of events give a box left in the queue the chance to appear; none may.
    EXPECT_EQ(nullptr, QApplication::activeModalWidget());
}

TEST_F(AutoUpdaterTest, TheFailureBoxAnswersWithOkAndCancel) {
    AutoUpdater::start(UnservedFeed, L"en-US");
    std::vector<std::string> buttons;
    // Armed before the check starts. The callback reads the labels while the box exists, because
    // its buttons cannot be looked up once it is gone.
    mainwindowtest::answerNextModal("1", "update-failed.png", [&](QWidget& box) {
        for (const char* name : {"1", "2"})
            buttons.push_back(box.findChild<QPushButton*>(name)->text().toStdString());
    });
    AutoUpdater::checkNow();
    ASSERT_TRUE(testsupport::waitFor([] {
        QCoreApplication::processEvents();
        // Relies on the window counting as open from checkNow() until the box is answered.
        // Otherwise the wait would end at once with no labels collected.
        return !AutoUpdater::isWindowOpened();
    }));
    EXPECT_EQ((std::vector<std::string>{"OK", "Cancel"}), buttons);
    AutoUpdater::cleanup();
}

TEST_F(AutoUpdaterTest, ShipsTheUpdateKeysPublicHalf) {
    QFile key(QString::fromStdString(ResourcePaths::updatePublicKey()));
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    const std::string pem = key.readAll().toStdString();
    // Position 0 means that the file begins with the PEM header, with nothing before it. The next
    // check makes sure that no private key block was shipped along with it.
    EXPECT_EQ(0u, pem.find("-----BEGIN PUBLIC KEY-----"));
    EXPECT_EQ(std::string::npos, pem.find("PRIVATE"));
}

}  // namespace
